#include "widgets/chosen_friends_strip.h"

#include "services/upload_service.h"
#include "theme/contacts_theme.h"
#include "widgets/friend_picker_model.h"
#include "widgets/painted_avatar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace C = ContactsTheme;

namespace {

constexpr int kCell = C::pickerAvatar + C::pickerStripSpacing;

class StripDelegate : public QStyledItemDelegate {
public:
    explicit StripDelegate(QListView *view)
        : QStyledItemDelegate(view), avatar_(view->viewport()) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {kCell, C::pickerStripHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const QRect av = ChosenFriendsStrip::avatarRect(option.rect);
        avatar_.draw(*p, av, index.data(Qt::UserRole + 1).toString(),
                     index.data(Qt::DisplayRole).toString(), index.data(Qt::UserRole).toString(),
                     PaintedAvatar::Shape::rounded, C::pickerAvatarRadius);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int b = C::pickerStripBadge;
        const QRectF badge(av.right() - b / 2.0 - 1, av.top() - b / 2.0 + 3, b, b);
        p->setPen(Qt::NoPen);
        p->setBrush(C::pickerStripBadgeFill);
        p->drawEllipse(badge);
        p->setPen(QPen(Qt::white, 1.5));
        const QRectF x = badge.adjusted(5, 5, -5, -5);
        p->drawLine(x.topLeft(), x.bottomRight());
        p->drawLine(x.topRight(), x.bottomLeft());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(AppTheme::light.accent);
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(av).adjusted(-2, -2, 2, 2), 6, 6);
        }
        p->restore();
    }

private:
    PaintedAvatar avatar_;
};

}  // namespace

class ChosenFriendsStrip::Model : public QAbstractListModel {
public:
    explicit Model(const FriendPickerModel &friends, QObject *parent)
        : QAbstractListModel(parent), friends_(friends) {}
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : int(ids_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= int(ids_.size())) {
            return {};
        }
        const QString &id = ids_.at(index.row());
        // A chosen id that is not among the friends shows an empty record.
        const UserRecord u = friends_.recordOf(id);
        switch (role) {
            case Qt::UserRole:
                return id;
            case Qt::UserRole + 1:
                return UploadService::resolve(u.avatarUrl());
            case Qt::DisplayRole:
                return u.displayName();
            case Qt::AccessibleTextRole:
            case Qt::ToolTipRole:
                return QString(QStringLiteral("移除 ") + u.displayName());
            default:
                return {};
        }
    }
    void set(const QStringList &ids) {
        beginResetModel();
        ids_ = ids;
        endResetModel();
    }
    const QStringList &ids() const { return ids_; }

private:
    const FriendPickerModel &friends_;
    QStringList ids_;
};

ChosenFriendsStrip::ChosenFriendsStrip(const FriendPickerModel &friends, QWidget *parent)
    : QListView(parent), model_(new Model(friends, this)) {
    setObjectName(QStringLiteral("chosenStrip"));
    setAccessibleName(QStringLiteral("已选好友"));
    setModel(model_);
    setItemDelegate(new StripDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(C::pickerStripHeight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) {
        Q_EMIT removeRequested(i.data(Qt::UserRole).toString());
    });
}

QRect ChosenFriendsStrip::avatarRect(const QRect &cell) {
    const int side = C::pickerAvatar;
    return {cell.left() + C::pickerStripSpacing / 2, cell.top() + (cell.height() - side) / 2, side,
            side};
}

void ChosenFriendsStrip::setIds(const QStringList &ids) {
    model_->set(ids);
}

QStringList ChosenFriendsStrip::ids() const {
    return model_->ids();
}

void ChosenFriendsStrip::keyPressEvent(QKeyEvent *event) {
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete ||
                          event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Return)) {
        Q_EMIT removeRequested(cur.data(Qt::UserRole).toString());
        return;
    }
    QListView::keyPressEvent(event);
}

#include "widgets/friend_picker_delegate.h"

#include "services/upload_service.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_theme.h"
#include "widgets/friend_picker_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace C = ContactsTheme;

FriendPickerDelegate::FriendPickerDelegate(QAbstractItemView *view, bool compact)
    : QStyledItemDelegate(view)
    , view_(view)
    , compact_(compact)
    , avatar_(view->viewport())
    , nameFont_(AppStyle::font(compact ? C::pickerNameCompact : C::pickerName))
    , headerFont_(AppStyle::font(C::pickerHeaderText)) {}

int FriendPickerDelegate::friendRowHeight() const {
    return compact_ ? C::pickerRowCompact : C::pickerRow;
}

int FriendPickerDelegate::headerHeight() {
    return C::pickerHeaderHeight;
}

QSize FriendPickerDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    return {
        0, index.data(FriendPickerModel::HeaderRole).toBool() ? headerHeight() : friendRowHeight()};
}

void FriendPickerDelegate::_paintCheck(QPainter &p, const QRectF &r, bool on, bool round) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppTheme::light.accent;
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
    } else {
        p.setPen(QPen(C::pickerCheckOff, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    const QRectF box = r.adjusted(0.75, 0.75, -0.75, -0.75);
    if (round) {
        p.drawEllipse(box);
    } else {
        p.drawRoundedRect(box, 3, 3);
    }
    if (on) {
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        QPainterPath path;
        path.moveTo(r.left() + r.width() * 0.26, r.top() + r.height() * 0.52);
        path.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.70);
        path.lineTo(r.left() + r.width() * 0.76, r.top() + r.height() * 0.34);
        p.drawPath(path);
    }
    p.restore();
}

void FriendPickerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    using M = FriendPickerModel;
    const QRect r = option.rect;
    p->save();
    if (index.data(M::HeaderRole).toBool()) {
        p->fillRect(r, C::pickerHeaderBand);
        p->setFont(headerFont_);
        p->setPen(C::pickerHeaderText.color);
        p->drawText(r.adjusted(C::pickerPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(M::LetterRole).toString());
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver) {
        p->fillRect(r, DesktopTheme::rowHover);
    }
    if ((option.state & QStyle::State_HasFocus) && view_->hasFocus()) {
        p->setPen(AppTheme::light.accent);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    const bool on = index.data(M::CheckedRole).toBool();
    const QString name = index.data(M::NameRole).toString();
    const QString id = index.data(M::IdRole).toString();
    const QString url = UploadService::resolve(index.data(M::AvatarUrlRole).toString());
    const int side = compact_ ? C::pickerAvatarCompact : C::pickerAvatar;
    const qreal cy = r.center().y() + 0.5;
    int left = r.left() + C::pickerPadding;
    int right = r.right() - C::pickerPadding;
    if (compact_) {
        _paintCheck(*p, QRectF(left, cy - C::pickerCheck / 2.0, C::pickerCheck, C::pickerCheck), on,
                    false);
        left += C::pickerCheck + C::pickerGap;
        const QRectF av(right - side + 1, cy - side / 2.0, side, side);
        avatar_.draw(*p, av, url, name, id, PaintedAvatar::Shape::rounded, C::pickerAvatarRadius);
        right = int(av.left()) - C::pickerGap;
    } else {
        const QRectF av(left, cy - side / 2.0, side, side);
        avatar_.draw(*p, av, url, name, id, PaintedAvatar::Shape::rounded, C::pickerAvatarRadius);
        left += side + C::pickerGap;
        const QRectF check(right - C::pickerCheck + 1, cy - C::pickerCheck / 2.0, C::pickerCheck,
                           C::pickerCheck);
        _paintCheck(*p, check, on, true);
        right = int(check.left()) - C::pickerGap;
    }
    p->setFont(nameFont_);
    p->setPen(compact_ ? C::pickerNameCompact.color : C::pickerName.color);
    const int w = qMax(0, right - left);
    p->drawText(QRect(left, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont_).elidedText(name, Qt::ElideRight, w));
    p->restore();
}

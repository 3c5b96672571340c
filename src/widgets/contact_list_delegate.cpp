#include "widgets/contact_list_delegate.h"

#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_theme.h"
#include "widgets/contact_list_model.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace C = ContactsTheme;
namespace T = DesktopTheme;

ContactListDelegate::ContactListDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , view_(view)
    , avatar_(view->viewport())
    , nameFont_(AppStyle::font(T::rowName))
    , subFont_(AppStyle::font(T::rowPreview))
    , buttonFont_(AppStyle::font(C::contactButtonText))
    , statusFont_(AppStyle::font(C::contactStatus)) {}

QSize ContactListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {0, C::contactRowHeight};
}

QList<QRect> ContactListDelegate::actionRects(const QRect &row, const QStringList &actions) const {
    QList<QRect> out;
    int right = row.right() - T::rowPadding;
    const QFontMetrics fm(buttonFont_);
    QList<QRect> reversed;
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        const int w = qMax(C::contactButtonWidth, fm.horizontalAdvance(actions.at(i)) + 20);
        const QRect r(right - w + 1, row.center().y() - C::contactButtonHeight / 2 + 1, w,
                      C::contactButtonHeight);
        reversed.prepend(r);
        right = r.left() - 6;
    }
    out = reversed;
    return out;
}

void ContactListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    using M = ContactListModel;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected) {
        p->fillRect(r, T::rowSelected);
    } else if (option.state & QStyle::State_MouseOver) {
        p->fillRect(r, T::rowHover);
    }
    if ((option.state & QStyle::State_HasFocus) && view_->hasFocus()) {
        p->setPen(AppTheme::light.accent);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    const QString name = index.data(M::NameRole).toString();
    const QRectF av(r.left() + T::rowPadding, r.top() + (r.height() - C::contactAvatar) / 2.0,
                    C::contactAvatar, C::contactAvatar);
    avatar_.draw(*p, av, index.data(M::AvatarUrlRole).toString(), name,
                 index.data(M::SeedRole).toString(), PaintedAvatar::Shape::circle);

    int right = r.right() - T::rowPadding;
    const QStringList actions = index.data(M::ActionsRole).toStringList();
    const QString status = index.data(M::StatusRole).toString();
    if (!actions.isEmpty()) {
        const bool enabled = index.data(M::ActionsEnabledRole).toBool();
        const QList<QRect> rects = actionRects(r, actions);
        p->setFont(buttonFont_);
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const QRectF b = QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5);
            p->setOpacity(enabled ? 1.0 : AppTheme::disabledButtonOpacity);
            if (i == 0) {
                p->setPen(Qt::NoPen);
                p->setBrush(AppTheme::light.accent);
                p->drawRoundedRect(b, C::contactButtonRadius, C::contactButtonRadius);
                p->setPen(C::contactButtonText.color);
            } else {
                p->setPen(C::contactButtonOutline);
                p->setBrush(AppTheme::light.surface);
                p->drawRoundedRect(b, C::contactButtonRadius, C::contactButtonRadius);
                p->setPen(AppTheme::light.textPrimary);
            }
            p->drawText(b, Qt::AlignCenter, actions.at(i));
        }
        p->setOpacity(1.0);
        right = rects.constFirst().left() - T::rowGap;
    } else if (!status.isEmpty()) {
        p->setFont(statusFont_);
        const int w = QFontMetrics(statusFont_).horizontalAdvance(status);
        auto c = index.data(M::StatusColorRole).value<QColor>();
        p->setPen(c.isValid() ? c : C::contactStatus.color);
        p->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    status);
        right -= w + T::rowGap;
    }

    const int left = int(av.right()) + T::rowGap;
    const int w = qMax(0, right - left);
    const QString sub = index.data(M::SubtitleRole).toString();
    p->setFont(nameFont_);
    p->setPen(T::rowName.color);
    const QFontMetrics nfm(nameFont_);
    if (sub.isEmpty()) {
        p->drawText(QRect(left, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nfm.elidedText(name, Qt::ElideRight, w));
    } else {
        const int half = C::contactAvatar / 2;
        const int top = int(av.top());
        p->drawText(QRect(left, top, w, half), Qt::AlignLeft | Qt::AlignVCenter,
                    nfm.elidedText(name, Qt::ElideRight, w));
        p->setFont(subFont_);
        p->setPen(T::rowPreview.color);
        QString line = sub;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p->drawText(QRect(left, top + half, w, half), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(subFont_).elidedText(line, Qt::ElideRight, w));
    }
    p->restore();
}

bool ContactListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option,
                                      const QModelIndex &index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QStringList actions = index.data(ContactListModel::ActionsRole).toStringList();
        if (me->button() == Qt::LeftButton && !actions.isEmpty()) {
            const QList<QRect> rects = actionRects(option.rect, actions);
            for (int i = 0; i < int(rects.size()); ++i) {
                if (rects.at(i).contains(me->position().toPoint())) {
                    actionHit_ = true;
                    if (index.data(ContactListModel::ActionsEnabledRole).toBool()) {
                        Q_EMIT actionClicked(index, i);
                    }
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

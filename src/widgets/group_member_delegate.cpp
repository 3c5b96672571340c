#include "widgets/group_member_delegate.h"

#include "theme/group_theme.h"
#include "widgets/group_member_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace G = GroupTheme;

namespace {
QFont fontOf(const QFont &base, const AppTheme::TextStyle &s) {
    QFont f = base;
    f.setPixelSize(s.pixelSize);
    f.setWeight(QFont::Weight(s.weight));
    return f;
}
}  // namespace

GroupMemberDelegate::GroupMemberDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , avatar_(view->viewport())
    , nameFont_(fontOf(view->font(), G::chipName))
    , badgeFont_(fontOf(view->font(), G::chipBadgeText)) {}

QRect GroupMemberDelegate::avatarRect(const QRect &chip) {
    const int d = 2 * G::chipAvatarRadius;
    return {chip.x() + (chip.width() - d) / 2, chip.y() + 4, d, d};
}

QRect GroupMemberDelegate::kickRect(const QRect &chip) {
    const QRect a = avatarRect(chip);
    return {a.right() - G::chipKick + 6, a.top() - 4, G::chipKick, G::chipKick};
}

QSize GroupMemberDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {G::chipWidth, G::chipHeight};
}

void GroupMemberDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const auto chip = index.data(GroupMemberModel::ChipRole).value<MemberChip>();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) {
        QPen focus(AppTheme::light.accent);
        focus.setWidth(1);
        p->setPen(focus);
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const QRect a = avatarRect(r);
    if (chip.isAdd || chip.isRemove) {
        p->setPen(Qt::NoPen);
        p->setBrush(G::addChipFill);
        p->drawEllipse(a);
        QPen plus(G::addChipPlus);
        plus.setWidthF(2);
        plus.setCapStyle(Qt::RoundCap);
        p->setPen(plus);
        const QPointF c = QRectF(a).center();
        const qreal arm = a.width() / 5.0;
        p->drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        if (chip.isAdd) {
            p->drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
        }
    } else {
        avatar_.draw(*p, QRectF(a), chip.avatarUrl, chip.nickname,
                     chip.id.isEmpty() ? chip.nickname : chip.id, PaintedAvatar::Shape::circle);
        if (chip.role == 1 || chip.role == 2) {
            const QString text = chip.role == 2 ? QStringLiteral("群主") : QStringLiteral("管理");
            p->setFont(badgeFont_);
            const int w = p->fontMetrics().horizontalAdvance(text) + 6;
            const QRect badge(a.right() - w + 6, a.bottom() - G::chipBadgeHeight + 3, w,
                              G::chipBadgeHeight);
            p->setPen(Qt::NoPen);
            p->setBrush(chip.role == 2 ? G::ownerBadge : G::adminBadge);
            p->drawRoundedRect(badge, G::chipBadgeHeight / 2.0, G::chipBadgeHeight / 2.0);
            p->setPen(G::chipBadgeText.color);
            p->drawText(badge, Qt::AlignCenter, text);
        }
        if (chip.kickable) {
            const QRect k = kickRect(r);
            p->setPen(Qt::NoPen);
            p->setBrush(AppTheme::danger);
            p->drawEllipse(k);
            QPen x(Qt::white);
            x.setWidthF(1.5);
            p->setPen(x);
            const QRectF in = QRectF(k).adjusted(5, 5, -5, -5);
            p->drawLine(in.topLeft(), in.bottomRight());
            p->drawLine(in.topRight(), in.bottomLeft());
        }
    }
    p->setFont(nameFont_);
    p->setPen(G::chipName.color);
    const QRect nameRect(r.x(), a.bottom() + 4, r.width(), r.bottom() - a.bottom() - 4);
    const QString name =
        (chip.isAdd || chip.isRemove) ? GroupMemberModel::spokenText(chip) : chip.name;
    p->drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                p->fontMetrics().elidedText(name, Qt::ElideRight, r.width()));
    p->restore();
}

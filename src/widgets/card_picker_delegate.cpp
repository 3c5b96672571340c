#include "widgets/card_picker_delegate.h"

#include "services/image_cache.h"
#include "theme/app_theme.h"
#include "widgets/avatar.h"

#include <QApplication>
#include <QPainter>

QSize CardPickerDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {0, AppTheme::composer.pickerRowHeight};
}

void CardPickerDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const auto &c = AppTheme::composer;
    const QRect r = option.rect;
    p->save();
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        p->fillRect(r, AppTheme::mutedFill);
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString url = index.data(kAvatarUrlRole).toString();
    QImage picture;
    if (!url.isEmpty()) {
        picture = ImageCache::instance().cached(url, c.pickerAvatar * 2).value_or(QImage());
    }
    const QRectF avatarRect(r.left() + c.padding, r.center().y() - c.pickerAvatar / 2.0,
                            c.pickerAvatar, c.pickerAvatar);
    p->setRenderHint(QPainter::Antialiasing);
    Avatar::paint(*p, avatarRect, picture, name);

    int right = r.right() - c.padding;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        QStyleOptionButton box;
        const int s = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        box.rect = QRect(right - s, r.center().y() - s / 2, s, s);
        box.state = QStyle::State_Enabled |
                    (check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, p);
        right -= s + c.padding;
    }
    const int textLeft = int(avatarRect.right()) + c.padding;
    const QRect textRect(textLeft, r.top(), right - textLeft, r.height());
    const QString sub = index.data(kSubtitleRole).toString();
    p->setPen(option.palette.color(QPalette::Text));
    const QFontMetrics fm(option.font);
    if (sub.isEmpty()) {
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    fm.elidedText(name, Qt::ElideRight, textRect.width()));
    } else {
        const QRect top(textRect.left(), r.top() + 4, textRect.width(), r.height() / 2 - 4);
        const QRect bottom(textRect.left(), r.center().y(), textRect.width(), r.height() / 2 - 4);
        p->drawText(top, Qt::AlignBottom | Qt::AlignLeft,
                    fm.elidedText(name, Qt::ElideRight, top.width()));
        p->setPen(AppTheme::light.textSecondary);
        p->drawText(bottom, Qt::AlignTop | Qt::AlignLeft,
                    fm.elidedText(sub, Qt::ElideRight, bottom.width()));
    }
    p->restore();
}

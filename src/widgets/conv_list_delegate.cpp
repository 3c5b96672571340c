#include "widgets/conv_list_delegate.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "widgets/conv_list_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace T = DesktopTheme;

ConvListDelegate::ConvListDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , view_(view)
    , nameFont_(AppStyle::font(T::rowName))
    , timeFont_(AppStyle::font(T::rowTime))
    , previewFont_(AppStyle::font(T::rowPreview))
    , letterFont_(AppStyle::font(T::avatarLetter))
    , badgeFont_(AppStyle::font({T::badgeTextSize, QFont::Medium, T::badgeText})) {}

void ConvListDelegate::setSelectedKey(const QString &key) {
    if (key == selectedKey_) {
        return;
    }
    selectedKey_ = key;
    if (view_) {
        view_->viewport()->update();
    }
}

QSize ConvListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    // No width of its own: a row is as wide as the list.
    return {0, T::rowHeight};
}

void ConvListDelegate::_request(const QString &url, int px) const {
    const QString key = url + QLatin1Char('@') + QString::number(px);
    if (requested_.contains(key)) {
        return;
    }
    requested_.insert(key);
    QPointer<QAbstractItemView> view = view_;
    ImageCache::instance().load(url, px).then([view](const QImage &img) {
        if (view && !img.isNull()) {
            view->viewport()->update();
        }
    });
}

void ConvListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    using M = ConvListModel;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const bool open = !selectedKey_.isEmpty() && index.data(M::KeyRole).toString() == selectedKey_;
    if (open) {
        p->fillRect(r, T::rowSelected);
    } else if (option.state & QStyle::State_MouseOver) {
        p->fillRect(r, T::rowHover);
    }
    if (option.state & QStyle::State_HasFocus && view_ && view_->hasFocus()) {
        QPen focus(AppTheme::light.accent);
        focus.setWidth(1);
        p->setPen(focus);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }

    // Avatar.
    const QRectF avatar(r.left() + T::rowPadding, r.top() + (r.height() - T::rowAvatar) / 2.0,
                        T::rowAvatar, T::rowAvatar);
    const QString url = index.data(M::AvatarUrlRole).toString();
    QImage picture;
    if (!url.isEmpty()) {
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const int px = qRound(T::rowAvatar * dpr);
        if (auto hit = ImageCache::instance().cached(url, px)) {
            picture = *hit;
        } else {
            _request(url, px);
        }
    }
    {
        QPainterPath circle;
        circle.addEllipse(avatar);
        p->save();
        p->setClipPath(circle);
        if (!picture.isNull()) {
            const QSizeF src = picture.size();
            const qreal scale = qMax(avatar.width() / src.width(), avatar.height() / src.height());
            const QSizeF shown(avatar.width() / scale, avatar.height() / scale);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(
                avatar, picture,
                QRectF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                       shown.width(), shown.height()));
        } else {
            p->fillRect(avatar, index.data(M::AvatarColorRole).value<QColor>());
            p->setFont(letterFont_);
            p->setPen(T::avatarLetter.color);
            p->drawText(avatar, Qt::AlignCenter, index.data(M::InitialRole).toString());
        }
        p->restore();
    }
    if (index.data(M::RedDotRole).toBool()) {
        p->setPen(Qt::NoPen);
        p->setBrush(T::badgeRed);
        p->drawEllipse(QPointF(avatar.right() - 2, avatar.top() + 2), T::dotRadius, T::dotRadius);
    }

    // Text column.
    const int left = int(avatar.right()) + T::rowGap;
    const int right = r.right() - T::rowPadding;
    const int lineH = (T::rowAvatar) / 2;
    const QRect line1(left, int(avatar.top()), right - left, lineH);
    const QRect line2(left, int(avatar.top()) + lineH, right - left, lineH);

    // First line: pin, name, time.
    int x = line1.left();
    const QString time = index.data(M::TimeRole).toString();
    int timeW = 0;
    if (!time.isEmpty()) {
        p->setFont(timeFont_);
        timeW = QFontMetrics(timeFont_).horizontalAdvance(time);
        p->setPen(T::rowTime.color);
        p->drawText(QRect(line1.right() - timeW, line1.top(), timeW, line1.height()),
                    Qt::AlignRight | Qt::AlignVCenter, time);
        timeW += T::rowGap / 2;
    }
    if (index.data(M::PinnedRole).toBool()) {
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QPixmap pin =
            DesktopIcons::pixmap(DesktopIcons::Kind::pin, T::rowPinIcon, T::rowPinColor, dpr);
        p->drawPixmap(QPoint(x, line1.center().y() - T::rowPinIcon / 2 + 1), pin);
        x += T::rowPinIcon + 4;
    }
    p->setFont(nameFont_);
    p->setPen(T::rowName.color);
    const QFontMetrics nameFm(nameFont_);
    const int nameW = qMax(0, line1.right() - timeW - x);
    p->drawText(QRect(x, line1.top(), nameW, line1.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nameFm.elidedText(index.data(M::NameRole).toString(), Qt::ElideRight, nameW));

    // Second line: marker, preview, badge.
    x = line2.left();
    int badgeW = 0;
    const QString badge = index.data(M::BadgeRole).toString();
    if (!badge.isEmpty()) {
        const QFontMetrics bfm(badgeFont_);
        badgeW = qMax(T::badgeHeight, bfm.horizontalAdvance(badge) + 10);
        const QRectF pill(line2.right() - badgeW, line2.center().y() - T::badgeHeight / 2.0, badgeW,
                          T::badgeHeight);
        p->setPen(Qt::NoPen);
        p->setBrush(T::badgeRed);
        p->drawRoundedRect(pill, T::badgeHeight / 2.0, T::badgeHeight / 2.0);
        p->setFont(badgeFont_);
        p->setPen(T::badgeText);
        p->drawText(pill, Qt::AlignCenter, badge);
        badgeW += T::rowGap / 2;
    } else if (index.data(M::MutedRole).toBool()) {
        // Muted: a crossed bell where the count would stand.
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QPixmap bell =
            DesktopIcons::pixmap(DesktopIcons::Kind::muted, T::rowMutedIcon, T::rowMutedColor, dpr);
        p->drawPixmap(QPoint(line2.right() - T::rowMutedIcon + 1,
                             line2.center().y() - T::rowMutedIcon / 2 + 1),
                      bell);
        badgeW = T::rowMutedIcon + T::rowGap / 2;
    }
    const QFontMetrics pfm(previewFont_);
    p->setFont(previewFont_);
    const QString marker = index.data(M::MarkerRole).toString();
    const int avail = qMax(0, line2.right() - badgeW - x);
    int markerW = 0;
    if (!marker.isEmpty()) {
        markerW = qMin(avail, pfm.horizontalAdvance(marker));
        p->setPen(T::rowMarker);
        p->drawText(QRect(x, line2.top(), markerW, line2.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, marker);
    }
    const int previewW = qMax(0, avail - markerW);
    p->setPen(T::rowPreview.color);
    QString preview = index.data(M::PreviewRole).toString();
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p->drawText(QRect(x + markerW, line2.top(), previewW, line2.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                pfm.elidedText(preview, Qt::ElideRight, previewW));
    p->restore();
}

#include "widgets/painted_avatar.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "utils/avatar_color.h"
#include "widgets/avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void PaintedAvatar::draw(QPainter &p, const QRectF &rect, const QString &url, const QString &name,
                         const QString &seed, Shape shape, int radius) const {
    QImage picture;
    if (!url.isEmpty()) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const int px = qRound(rect.width() * dpr);
        if (auto hit = ImageCache::instance().cached(url, px)) {
            picture = *hit;
        } else {
            const QString key = url + QLatin1Char('@') + QString::number(px);
            if (!requested_.contains(key)) {
                requested_.insert(key);
                QPointer<QWidget> target = target_;
                ImageCache::instance().load(url, px).then(
                    [target](const QImage &img) {
                        if (target && !img.isNull()) {
                            target->update();
                        }
                    },
                    [](const std::exception &) {});
            }
        }
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (shape == Shape::circle) {
        clip.addEllipse(rect);
    } else {
        clip.addRoundedRect(rect, radius, radius);
    }
    p.setClipPath(clip);
    if (!picture.isNull()) {
        const QSizeF src = picture.size();
        const qreal scale = qMax(rect.width() / src.width(), rect.height() / src.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect, picture,
                    QRectF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                           shown.width(), shown.height()));
    } else {
        p.fillRect(rect, avatarColorFor(seed));
        QFont f = AppStyle::font(DesktopTheme::avatarLetter);
        f.setPixelSize(qMax(9, int(rect.height() * 0.42)));
        p.setFont(f);
        p.setPen(DesktopTheme::avatarLetter.color);
        const QString letter = Avatar::initialOf(name);
        p.drawText(rect, Qt::AlignCenter, letter.isEmpty() ? QStringLiteral("?") : letter);
    }
    p.restore();
}

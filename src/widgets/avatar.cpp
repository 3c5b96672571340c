#include "widgets/avatar.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

Avatar::Avatar(const QString &url, const QString &name, int side, QWidget *parent)
    : QWidget(parent), side_(side) {
    setFixedSize(side_, side_);
    setSource(url, name);
}

void Avatar::setSide(int side) {
    if (side == side_) {
        return;
    }
    side_ = side;
    setFixedSize(side_, side_);
    _load();
    update();
}

void Avatar::setSource(const QString &url, const QString &name) {
    const bool urlChanged = url != url_;
    if (!urlChanged && name == name_) {
        return;  // screens set it again on every change of theirs
    }
    url_ = url;
    name_ = name;
    setAccessibleName(name.trimmed());
    if (urlChanged) {
        picture_ = QImage();
        _load();
    }
    update();
}

void Avatar::_load() {
    const quint64 request = ++request_;
    if (!url_.startsWith(QLatin1String("http"))) {
        picture_ = QImage();
        return;
    }
    const int maxSide = qRound(side_ * devicePixelRatioF());
    if (auto hit = ImageCache::instance().cached(url_, maxSide)) {
        picture_ = *hit;
        return;
    }
    QPointer<Avatar> self(this);
    ImageCache::instance().load(url_, maxSide).then([self, request](const QImage &img) {
        if (!self || self->request_ != request) {
            return;
        }
        self->picture_ = img;
        self->update();
        if (!img.isNull()) {
            Q_EMIT self->pictureLoaded();
        }
    });
}

QString Avatar::initialOf(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

void Avatar::paint(QPainter &p, const QRectF &rect, const QImage &picture, const QString &name) {
    const AppTheme::Tokens &t = AppTheme::light;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, t.avatarRadius, t.avatarRadius);
    p.setClipPath(clip);

    if (!picture.isNull()) {
        // Crop to fill the square, centred.
        const QSizeF src = picture.size();
        const qreal scale = qMax(rect.width() / src.width(), rect.height() / src.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                          shown.width(), shown.height());
        p.drawImage(rect, picture, from);
        p.restore();
        return;
    }

    QColor tint = t.accent;
    tint.setAlphaF(float(t.avatarPlaceholderOpacity));
    p.fillRect(rect, tint);
    const QString initial = initialOf(name);
    const qreal side = qMin(rect.width(), rect.height());
    if (initial.isEmpty()) {
        const int icon = qRound(side * t.avatarIconScale);
        const QPixmap person = Icons::pixmap(Icons::Kind::person, icon, t.avatarForeground,
                                             p.device() ? p.device()->devicePixelRatioF() : 1.0);
        p.drawPixmap(QPointF(rect.center().x() - icon / 2.0, rect.center().y() - icon / 2.0),
                     person);
    } else {
        QFont f = AppStyle::font({qMax(1, qRound(side * t.avatarLetterScale)), t.avatarLetterWeight,
                                  t.avatarForeground});
        p.setFont(f);
        p.setPen(t.avatarForeground);
        p.drawText(rect, Qt::AlignCenter, initial);
    }
    p.restore();
}

void Avatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QRectF(rect()), picture_, name_);
}

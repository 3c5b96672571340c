#include "widgets/moment_feed_delegate.h"

#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"
#include "utils/moment_time.h"
#include "widgets/avatar.h"
#include "widgets/moment_card_layout.h"
#include "widgets/moment_feed_model.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace M = MomentsTheme;

MomentFeedDelegate::MomentFeedDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), view_(view) {}

MomentFeedDelegate::~MomentFeedDelegate() = default;

int MomentFeedDelegate::_width() const {
    return view_ ? std::max(1, view_->viewport()->width()) : 1;
}

const MomentCardLayout *MomentFeedDelegate::layoutFor(const QModelIndex &index) const {
    const auto *model = qobject_cast<const MomentFeedModel *>(index.model());
    if (!model) {
        return nullptr;
    }
    const QString id = index.data(MomentFeedModel::IdRole).toString();
    const quint64 rev = index.data(MomentFeedModel::RevisionRole).toULongLong();
    const int width = _width();
    Cached &c = layouts_[id];
    if (!c.layout || c.revision != rev || c.width != width) {
        c.layout = std::make_shared<MomentCardLayout>(
            model->at(index.row()), width, index.data(MomentFeedModel::OwnRole).toBool());
        c.revision = rev;
        c.width = width;
    }
    return c.layout.get();
}

QSize MomentFeedDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    const MomentCardLayout *l = layoutFor(index);
    return {0, l ? l->height() : 0};
}

void MomentFeedDelegate::_request(const QString &url, int side) const {
    const QString key = url + QLatin1Char('@') + QString::number(side);
    if (requested_.contains(key)) {
        return;
    }
    requested_.insert(key);
    QPointer<QAbstractItemView> view = view_;
    ImageCache::instance().load(url, side).then([view](const QImage &img) {
        if (view && !img.isNull()) {
            view->viewport()->update();
        }
    });
}

QPixmap MomentFeedDelegate::_picture(const QString &url, const QSize &size, int radius, int row,
                                     qreal dpr) const {
    const int side = qRound(std::max(size.width(), size.height()) * dpr);
    const QString key =
        QStringLiteral("%1@%2x%3@%4").arg(url).arg(size.width()).arg(size.height()).arg(dpr);
    if (auto it = pixmaps_.find(key); it != pixmaps_.end()) {
        it->row = row;
        return it->pixmap;
    }
    const std::optional<QImage> img = ImageCache::instance().cached(url, side);
    if (!img) {
        _request(url, side);
        return {};
    }
    requested_.remove(url + QLatin1Char('@') + QString::number(side));
    if (img->isNull()) {
        return {};
    }
    // Cropped to fill once, so that scrolling only copies pixels.
    QPixmap out(size * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    const QSizeF src = img->size();
    const qreal scale = std::max(size.width() / src.width(), size.height() / src.height());
    const QSizeF shown(size.width() / scale, size.height() / scale);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), *img,
                QRectF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                       shown.width(), shown.height()));
    p.end();
    pixmaps_.insert(key, {out, row});
    return out;
}

void MomentFeedDelegate::keepPicturesOf(int first, int last) {
    for (QHash<QString, Held> *held : {&pixmaps_, &posters_}) {
        for (auto it = held->begin(); it != held->end();) {
            if (it->row < first || it->row > last) {
                it = held->erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool MomentFeedDelegate::holdsPicturesOf(int row) const {
    return std::any_of(pixmaps_.cbegin(), pixmaps_.cend(),
                       [row](const Held &h) { return h.row == row; });
}

void MomentFeedDelegate::setPoster(const QString &videoUrl, const QImage &poster) {
    if (!poster.isNull()) {
        // A decoded frame is full size; the tile needs far less.
        const qreal dpr = view_ ? view_->devicePixelRatioF() : 1.0;
        const QSize box = QSize(M::videoWidth, M::videoHeight) * dpr;
        const QImage shown = poster.width() > box.width() || poster.height() > box.height()
                                 ? poster.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : poster;
        QPixmap pm = QPixmap::fromImage(shown);
        pm.setDevicePixelRatio(dpr);
        posters_.insert(videoUrl, {pm, posterRows_.value(videoUrl)});
    }
    posterRows_.remove(videoUrl);
    if (view_) {
        view_->viewport()->update();
    }
}

void MomentFeedDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const MomentCardLayout *l = layoutFor(index);
    if (!l) {
        return;
    }
    const QPoint o = option.rect.topLeft();
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus && view_ && view_->hasFocus()) {
        p->fillRect(option.rect, M::rowFocus);
    }

    // Avatar: the picture, else the first letter on the author's colour.
    QImage face;
    if (const QString url = l->avatarUrl(); !url.isEmpty()) {
        const int px = qRound(M::avatar * dpr);
        if (auto hit = ImageCache::instance().cached(url, px)) {
            face = *hit;
        } else {
            _request(url, px);
        }
    }
    Avatar::paint(*p, QRectF(l->avatarRect().translated(o)), face, l->nickname());

    l->paintTexts(*p, o);

    const QStringList &pictures = l->pictures();
    for (int i = 0; i < pictures.size(); ++i) {
        const QRect r = l->pictureRects()[i].translated(o);
        const QPixmap pm = _picture(pictures[i], r.size(), l->pictureRadius(), index.row(), dpr);
        if (pm.isNull()) {
            p->setPen(Qt::NoPen);
            p->setBrush(M::pictureLoading);
            p->drawRoundedRect(r, l->pictureRadius(), l->pictureRadius());
        } else {
            p->drawPixmap(r.topLeft(), pm);
        }
    }
    if (!l->video().isEmpty()) {
        const QRect r = l->videoRect().translated(o);
        p->fillRect(r, M::videoBackground);
        if (auto it = posters_.find(l->video()); it != posters_.end()) {
            it->row = index.row();
            const QPixmap &pm = it->pixmap;
            const QSizeF src = QSizeF(pm.size()) / pm.devicePixelRatio();
            const qreal s = std::min(r.width() / src.width(), r.height() / src.height());
            const QSizeF shown = src * s;
            p->drawPixmap(
                QRectF(r.center().x() - shown.width() / 2, r.center().y() - shown.height() / 2,
                       shown.width(), shown.height()),
                pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
        } else {
            posterRows_.insert(l->video(), index.row());
            Q_EMIT posterWanted(l->video());
        }
        const QPixmap play =
            MomentIcons::pixmap(MomentIcons::Kind::play, M::playIcon, Qt::white, dpr);
        p->drawPixmap(r.center() - QPoint(M::playIcon / 2, M::playIcon / 2), play);
    }

    // Footer.
    const MomentCardLayout::Fonts &f = MomentCardLayout::Fonts::standard();
    const QRect footer = l->footerRect().translated(o);
    const MomentRecord &m = qobject_cast<const MomentFeedModel *>(index.model())->at(index.row());
    p->setFont(f.time);
    p->setPen(M::time.color);
    p->drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, MomentTime::desktopText(m.createdAtMs()));
    auto button = [&](const QRect &rect, MomentIcons::Kind kind, const QColor &color,
                      const QString &label) {
        const QRect r = rect.translated(o);
        const QPixmap icon = MomentIcons::pixmap(kind, M::footerIcon, color, dpr);
        const int x = r.left() + 4;
        p->drawPixmap(QPoint(x, r.center().y() - M::footerIcon / 2 + 1), icon);
        if (!label.isEmpty()) {
            p->setFont(f.count);
            p->setPen(color);
            p->drawText(QRect(x + M::footerIcon + 4, r.top(), r.width(), r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    };
    if (!l->removeRect().isEmpty()) {
        button(l->removeRect(), MomentIcons::Kind::trash, M::removeColor, QString());
    }
    button(l->likeRect(), l->liked() ? MomentIcons::Kind::liked : MomentIcons::Kind::like,
           l->liked() ? M::likedColor : M::iconColor, l->likeCountText());
    button(l->commentRect(), MomentIcons::Kind::comment, M::iconColor, l->commentCountText());

    // Thin divider under the card.
    p->setPen(QPen(M::divider, 1));
    p->drawLine(option.rect.left() + M::dividerIndent, option.rect.bottom(), option.rect.right(),
                option.rect.bottom());
    p->restore();
}

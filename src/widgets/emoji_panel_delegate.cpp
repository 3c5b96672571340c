#include "widgets/emoji_panel_delegate.h"

#include "theme/app_theme.h"
#include "widgets/emoji_panel_sticker_model.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {

const auto &T = AppTheme::emojiPanel;

void paintCellState(QPainter *p, const QStyleOptionViewItem &option, const QRectF &cell,
                    qreal radius) {
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(T.cellHover);
        p->drawRoundedRect(cell, radius, radius);
    }
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(T.cellFocus, 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(cell.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}

// A picture frame with a crack through it.
void paintBrokenMark(QPainter *p, const QRectF &cell) {
    const qreal side = qMin(cell.width(), cell.height()) * 0.36;
    const QRectF r(cell.center().x() - side / 2, cell.center().y() - side * 0.4, side, side * 0.8);
    QPen pen(T.stickerBroken, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(r);
    QPainterPath crack;
    crack.moveTo(r.left() + r.width() * 0.55, r.top());
    crack.lineTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.45);
    crack.lineTo(r.left() + r.width() * 0.60, r.top() + r.height() * 0.60);
    crack.lineTo(r.left() + r.width() * 0.45, r.bottom());
    p->drawPath(crack);
}

}  // namespace

EmojiPanelDelegate::EmojiPanelDelegate(Mode mode, QObject *parent)
    : QStyledItemDelegate(parent), mode_(mode) {}

QSize EmojiPanelDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    Q_UNUSED(index);
    // A cell fills its grid square: the grid follows the view's width.
    if (const auto *view = qobject_cast<const QListView *>(option.widget);
        view && view->gridSize().isValid()) {
        return view->gridSize();
    }
    const int side = mode_ == Mode::emoji ? T.emojiSize * 2 : T.emojiSize * 4;
    return {side, side};
}

void EmojiPanelDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (mode_ == Mode::emoji) {
        paintEmoji(painter, option, index);
    } else {
        paintSticker(painter, option, index);
    }
    painter->restore();
}

QPixmap EmojiPanelDelegate::emojiPixmap(const QString &emoji, int pixelSize, qreal dpr) {
    // The application's pixmap cache goes away with the application, unlike
    // a static container.
    const QString key = QStringLiteral("tovi-emoji:") + emoji + QChar(u':') +
                        QString::number(pixelSize) + QChar(u'@') + QString::number(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) {
        return pm;
    }
    QFont font;
    font.setFamilies(QStringList{QString::fromLatin1(AppTheme::kEmojiFontFamily)} +
                     AppTheme::fontFamilies());
    font.setPixelSize(pixelSize);
    const QFontMetrics fm(font);
    const QSize logical(qMax(fm.horizontalAdvance(emoji), pixelSize), fm.height());
    pm = QPixmap(logical * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setFont(font);
        p.drawText(QRect(QPoint(0, 0), logical), Qt::AlignCenter, emoji);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

void EmojiPanelDelegate::paintEmoji(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    const QRectF cell = QRectF(option.rect).adjusted(2, 2, -2, -2);
    paintCellState(painter, option, cell, T.stickerRadius);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = emojiPixmap(index.data(Qt::DisplayRole).toString(), T.emojiSize, dpr);
    const QSizeF size = pm.deviceIndependentSize();
    const QPointF topLeft(option.rect.center().x() + 1 - size.width() / 2,
                          option.rect.center().y() + 1 - size.height() / 2);
    painter->drawPixmap(topLeft, pm);
}

void EmojiPanelDelegate::paintSticker(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const {
    using M = EmojiPanelStickerModel;
    const qreal inset = T.stickerGap / 2.0;
    const QRectF cell = QRectF(option.rect).adjusted(inset, inset, -inset, -inset);
    const qreal radius = T.stickerRadius;
    QPainterPath clip;
    clip.addRoundedRect(cell, radius, radius);

    if (M::Kind(index.data(M::KindRole).toInt()) == M::Kind::add) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(T.addCellBackground);
        painter->drawPath(clip);
        const qreal half = T.addMarkSize / 2.0;
        const QPointF c = cell.center();
        if (index.data(M::UploadingRole).toBool()) {
            const qreal r = half * 0.6;
            painter->setPen(QPen(T.addCellMark, T.ringStroke, Qt::SolidLine, Qt::RoundCap));
            painter->setBrush(Qt::NoBrush);
            painter->drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -ringAngle_ * 16,
                             270 * 16);
        } else {
            painter->setPen(QPen(T.addCellMark, T.ringStroke, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(c.x() - half / 2, c.y()), QPointF(c.x() + half / 2, c.y()));
            painter->drawLine(QPointF(c.x(), c.y() - half / 2), QPointF(c.x(), c.y() + half / 2));
        }
        paintCellState(painter, option, cell, radius);
        return;
    }

    const auto state = M::ImageState(index.data(M::StateRole).toInt());
    if (state == M::ImageState::ready) {
        const auto image = index.data(Qt::DecorationRole).value<QImage>();
        // Cropped to fill the square cell.
        const QSizeF target = cell.size();
        const QSizeF scaled = QSizeF(image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
        const qreal fx = image.width() / scaled.width();
        const qreal fy = image.height() / scaled.height();
        const QRectF source((scaled.width() - target.width()) / 2 * fx,
                            (scaled.height() - target.height()) / 2 * fy, target.width() * fx,
                            target.height() * fy);
        painter->setClipPath(clip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(cell, image, source);
        painter->setClipping(false);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(T.stickerPlaceholder);
        painter->drawPath(clip);
        if (state == M::ImageState::broken) {
            paintBrokenMark(painter, cell);
        }
    }
    paintCellState(painter, option, cell, radius);
}

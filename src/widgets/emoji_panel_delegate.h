#pragma once

#include <QStyledItemDelegate>

// Paints the cells of the panel's grids: emoji drawn with the colour emoji
// font (kept as pixmaps, so reopening the panel lays out no text), and
// sticker cells with their picture, a grey box while it loads, a broken mark
// when it could not be loaded, or the add cell.
class EmojiPanelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Mode { emoji, sticker };
    explicit EmojiPanelDelegate(Mode mode, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The progress ring's current angle, in degrees.
    void setRingAngle(int degrees) { ringAngle_ = degrees; }

    // The emoji as drawn in a cell, `pixelSize` high, at `dpr`.
    static QPixmap emojiPixmap(const QString &emoji, int pixelSize, qreal dpr);

private:
    void paintEmoji(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
    void paintSticker(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;

    Mode mode_;
    int ringAngle_ = 0;
};

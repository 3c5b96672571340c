#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

class QAbstractItemView;
class QPainter;
class QWidget;

// Avatars drawn by list delegates: the picture from the shared image cache
// when it has one (asking for it once and repainting the view when it comes),
// otherwise the first character of the name in white on the name's colour.
class PaintedAvatar {
public:
    enum class Shape { circle, rounded };

    explicit PaintedAvatar(QWidget *repaintTarget) : target_(repaintTarget) {}

    // `url` is loadable (resolved) or empty; `seed` chooses the colour.
    void draw(QPainter &p, const QRectF &rect, const QString &url, const QString &name,
              const QString &seed, Shape shape, int radius = 0) const;

private:
    QPointer<QWidget> target_;
    mutable QSet<QString> requested_;
};

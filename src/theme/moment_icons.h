#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Line icons of the moments screens (likes, comments, the publish and
// refresh tools, video), drawn from SVG in any colour and size.
namespace MomentIcons {

enum class Kind { like, liked, comment, refresh, compose, camera, play, remove, add, trash, bell };

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr = 2.0);
QIcon icon(Kind kind, int side, const QColor &color);

}  // namespace MomentIcons

#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the screens, drawn from SVG in any colour and size.
namespace Icons {

enum class Kind { chatBubble, phone, lock, pencil, person, camera, badge, smiley, folder, mic };

// A pixmap `side` logical pixels square, at the screen's device pixel ratio.
QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr = 2.0);
QIcon icon(Kind kind, int side, const QColor &color);
// Any complete SVG document drawn the same way (the colour's alpha as opacity).
QPixmap render(const QByteArray &svg, int side, const QColor &color, qreal dpr);

}  // namespace Icons

namespace Icons {
// The application mark: an accent rounded square holding a white chat bubble.
QPixmap appLogo(int side, int radius, int iconSide, qreal dpr = 2.0);
}  // namespace Icons

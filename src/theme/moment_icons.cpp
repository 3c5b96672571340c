#include "theme/moment_icons.h"

#include "theme/icons.h"

#include <QHash>

namespace MomentIcons {

namespace {

// 24 × 24 drawings; "C" is replaced by the requested colour.
const char *svgOf(Kind kind) {
    switch (kind) {
        case Kind::like:
            return "<path d='M7 10v10H4V10zM7 10l4-7c1.6 0 2.6 1.2 2.3 2.8L12.8 9H19a2 2 0 0 1 "
                   "2 2.3l-1.3 7A2 2 0 0 1 17.7 20H7' fill='none' stroke='C' stroke-width='1.7' "
                   "stroke-linejoin='round'/>";
        case Kind::liked:
            return "<path d='M3.5 10h3.8v10.5H3.5zM8.5 10l3.6-7.2c1.8 0 3 1.4 2.6 3.1L14 9h5a2.2 "
                   "2.2 0 0 1 2.2 2.5l-1.3 7a2.2 2.2 0 0 1-2.2 2H8.5z' fill='C'/>";
        case Kind::comment:
            return "<path d='M4 5h16v11H10l-4 3.5V16H4z' fill='none' stroke='C' "
                   "stroke-width='1.7' stroke-linejoin='round'/>";
        case Kind::refresh:
            return "<path d='M19 12a7 7 0 1 1-2.1-5' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/><path d='M17.5 3v4.5H13' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::compose:
            return "<path d='M4 20h4L19 9l-4-4L4 16z' fill='none' stroke='C' stroke-width='1.7' "
                   "stroke-linejoin='round'/><path d='M13 7l4 4' stroke='C' stroke-width='1.7'/>";
        case Kind::camera:
            return "<path d='M3 8h4l2-3h6l2 3h4v11H3z' fill='none' stroke='C' stroke-width='1.7' "
                   "stroke-linejoin='round'/><circle cx='12' cy='13' r='3.5' fill='none' "
                   "stroke='C' stroke-width='1.7'/>";
        case Kind::play:
            return "<circle cx='12' cy='12' r='10' fill='#000000' fill-opacity='0.45'/>"
                   "<path d='M10 7.5v9l7-4.5z' fill='C'/>";
        case Kind::remove:
            return "<circle cx='12' cy='12' r='10' fill='#000000' fill-opacity='0.55'/>"
                   "<path d='M8.5 8.5l7 7M15.5 8.5l-7 7' stroke='C' stroke-width='2'/>";
        case Kind::add:
            return "<path d='M12 5v14M5 12h14' stroke='C' stroke-width='1.6'/>";
        case Kind::trash:
            return "<path d='M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13' fill='none' stroke='C' "
                   "stroke-width='1.7' stroke-linejoin='round'/>";
        case Kind::bell:
            return "<path d='M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15zM10 20h4' fill='none' "
                   "stroke='C' stroke-width='1.7' stroke-linejoin='round'/>";
    }
    return "";
}

}  // namespace

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    const QString key =
        QStringLiteral("%1/%2/%3/%4").arg(int(kind)).arg(side).arg(color.rgba()).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>";
    const QByteArray fill = QByteArray("'") + color.name(QColor::HexRgb).toLatin1() + "'";
    svg += QByteArray(svgOf(kind)).replace("'C'", fill);
    svg += "</svg>";
    QPixmap out = Icons::render(svg, side, color, dpr);
    if (cache.size() > 256) {
        cache.clear();
    }
    cache.insert(key, out);
    return out;
}

QIcon icon(Kind kind, int side, const QColor &color) {
    QIcon out;
    out.addPixmap(pixmap(kind, side, color, 1.0));
    out.addPixmap(pixmap(kind, side, color, 2.0));
    return out;
}

}  // namespace MomentIcons

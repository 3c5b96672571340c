#include "theme/desktop_icons.h"

#include "theme/icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace DesktopIcons {

namespace {

// 24 × 24 drawings; "C" is replaced by the requested colour.
const char *svgOf(Kind kind) {
    switch (kind) {
        case Kind::pin:
            return "<path d='M9 3h6l-1 6 3 3v2H7v-2l3-3z' fill='C'/><path d='M12 14v7' "
                   "stroke='C' stroke-width='2'/>";
        case Kind::chats:
            return "<path d='M12 4C7 4 3 7.4 3 11.5c0 2.3 1.2 4.3 3.2 5.7L5.5 20.5l3.7-2c.9.2 "
                   "1.8.3 2.8.3 5 0 9-3.4 9-7.5S17 4 12 4z' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linejoin='round'/>";
        case Kind::chatsFilled:
            return "<path d='M12 4C7 4 3 7.4 3 11.5c0 2.3 1.2 4.3 3.2 5.7L5.5 20.5l3.7-2c.9.2 "
                   "1.8.3 2.8.3 5 0 9-3.4 9-7.5S17 4 12 4z' fill='C'/>";
        case Kind::contacts:
            return "<circle cx='12' cy='8' r='4' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M4 20.5c.7-4 4-6.5 8-6.5s7.3 2.5 8 6.5z' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linejoin='round'/>";
        case Kind::contactsFilled:
            return "<circle cx='12' cy='8' r='4.2' fill='C'/><path d='M3.5 21c.6-4.4 4.1-7 "
                   "8.5-7s7.9 2.6 8.5 7z' fill='C'/>";
        case Kind::moments:
            return "<circle cx='12' cy='12' r='8.5' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<circle cx='12' cy='12' r='3' fill='none' stroke='C' stroke-width='1.8'/>";
        case Kind::momentsFilled:
            return "<circle cx='12' cy='12' r='9' fill='C'/><circle cx='12' cy='12' r='3' "
                   "fill='#2E2E2E'/>";
        case Kind::settings:
            return "<circle cx='12' cy='12' r='3' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M12 2.5l2 2.7 3.3-.6.6 3.3 2.7 2-1.5 3 1.5 3-2.7 2-.6 3.3-3.3-.6-2 "
                   "2.7-2-2.7-3.3.6-.6-3.3-2.7-2 1.5-3-1.5-3 2.7-2 .6-3.3 3.3.6z' fill='none' "
                   "stroke='C' stroke-width='1.6' stroke-linejoin='round'/>";
        case Kind::settingsFilled:
            return "<path d='M12 2.5l2 2.7 3.3-.6.6 3.3 2.7 2-1.5 3 1.5 3-2.7 2-.6 3.3-3.3-.6-2 "
                   "2.7-2-2.7-3.3.6-.6-3.3-2.7-2 1.5-3-1.5-3 2.7-2 .6-3.3 3.3.6z' fill='C'/>"
                   "<circle cx='12' cy='12' r='3' fill='#2E2E2E'/>";
        case Kind::newWindow:
            return "<rect x='3' y='6' width='13' height='13' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M8 3h11a2 2 0 0 1 2 2v11M9.5 12.5h0' fill='none' "
                   "stroke='C' stroke-width='1.8'/><path d='M9.5 9.5v6M6.5 12.5h6' stroke='C' "
                   "stroke-width='1.8'/>";
        case Kind::minimise:
            return "<path d='M5 12h14' stroke='C' stroke-width='1.6'/>";
        case Kind::maximise:
            return "<rect x='5' y='5' width='14' height='14' fill='none' stroke='C' "
                   "stroke-width='1.6'/>";
        case Kind::restore:
            return "<rect x='5' y='8' width='11' height='11' fill='none' stroke='C' "
                   "stroke-width='1.6'/><path d='M8 5h11v11' fill='none' stroke='C' "
                   "stroke-width='1.6'/>";
        case Kind::close:
            return "<path d='M6 6l12 12M18 6L6 18' stroke='C' stroke-width='1.6'/>";
        case Kind::chevron:
            return "<path d='M9 5l7 7-7 7' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::chevronUp:
            return "<path d='M5 15l7-7 7 7' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::chevronDown:
            return "<path d='M5 9l7 7 7-7' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::tune:
            return "<path d='M4 7h9M17 7h3M4 17h3M11 17h9' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/><circle cx='15' cy='7' r='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><circle cx='9' cy='17' r='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/>";
        case Kind::bookmark:
            return "<path d='M6 3h12v18l-6-4-6 4z' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linejoin='round'/>";
        case Kind::image:
            return "<rect x='3' y='4' width='18' height='16' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><circle cx='9' cy='10' r='1.8' fill='C'/><path "
                   "d='M4 18l5-5 4 4 3-3 4 4' fill='none' stroke='C' stroke-width='1.8'/>";
        case Kind::mic:
            return "<rect x='9' y='3' width='6' height='11' rx='3' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21' "
                   "fill='none' stroke='C' stroke-width='1.8'/>";
        case Kind::video:
            return "<rect x='3' y='6' width='13' height='12' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M16 10l5-3v10l-5-3z' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linejoin='round'/>";
        case Kind::document:
            return "<path d='M6 3h8l4 4v14H6z' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linejoin='round'/><path d='M14 3v4h4M9 12h6M9 16h6' fill='none' "
                   "stroke='C' stroke-width='1.8'/>";
        case Kind::snippet:
            return "<path d='M5 6h14M5 10h14M5 14h10M5 18h7' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/>";
        case Kind::trash:
            return "<path d='M4 7h16M9 7V4h6v3M6.5 7l1 13h9l1-13' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linejoin='round'/>";
        case Kind::back:
            return "<path d='M15 5l-7 7 7 7' fill='none' stroke='C' stroke-width='2' "
                   "stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::muted:
            return "<path d='M6 16.5V11a6 6 0 0 1 9.2-5.1M18 10.5v6l1.5 1.5H7.5' fill='none' "
                   "stroke='C' stroke-width='1.8' stroke-linejoin='round'/><path d='M10 20.5h4M4 "
                   "4l16 16' stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::search:
            return "<circle cx='10.5' cy='10.5' r='6.5' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M15.5 15.5L20 20' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/>";
        case Kind::calendar:
            return "<rect x='4' y='5.5' width='16' height='14.5' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M4 10h16M8.5 3.5v4M15.5 3.5v4' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/>";
    }
    return "";
}

}  // namespace

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr) {
    // Rows repaint often; the same icon is drawn from the SVG once.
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
    if (cache.size() > 512) {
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

}  // namespace DesktopIcons

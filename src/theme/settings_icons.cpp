#include "theme/settings_icons.h"

#include "theme/icons.h"

namespace SettingsIcons {

namespace {

// 24 × 24 drawings; "C" is replaced by the requested colour.
const char *svgOf(Kind kind) {
    switch (kind) {
        case Kind::bell:
            return "<path d='M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linejoin='round'/><path d='M10 20.5h4' "
                   "stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::shield:
            return "<path d='M12 3l7.5 3v5.5c0 4.5-3.2 8.3-7.5 9.5-4.3-1.2-7.5-5-7.5-9.5V6z' "
                   "fill='none' stroke='C' stroke-width='1.8' stroke-linejoin='round'/>";
        case Kind::bug:
            return "<rect x='7' y='7.5' width='10' height='12' rx='5' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M9 7.5a3 3 0 0 1 6 0M12 11v8.5M3.5 13H7M17 "
                   "13h3.5M4.5 8.5L7 10M19.5 8.5L17 10M4.5 18L7 16.5M19.5 18L17 16.5' "
                   "fill='none' stroke='C' stroke-width='1.6' stroke-linecap='round'/>";
        case Kind::key:
            return "<circle cx='8' cy='14' r='4' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M11 11l8-8M16 6l2.5 2.5M14 8l2 2' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::refresh:
            return "<path d='M19 12a7 7 0 1 1-2.05-4.95' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/><path d='M19.5 4v4.5H15' "
                   "fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' "
                   "stroke-linejoin='round'/>";
        case Kind::copy:
            return "<rect x='8.5' y='8.5' width='11' height='12' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M15.5 8.5V5.5a2 2 0 0 0-2-2h-7a2 2 0 0 "
                   "0-2 2v9a2 2 0 0 0 2 2h2' fill='none' stroke='C' stroke-width='1.8'/>";
        case Kind::replay:
            return "<path d='M5 12a7 7 0 1 0 2.05-4.95' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/><path d='M4.5 4v4.5H9' "
                   "fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round' "
                   "stroke-linejoin='round'/><path d='M10.5 9.5v5l4-2.5z' fill='C'/>";
        case Kind::verified:
            return "<path d='M12 2.5l8 3.2v5.8c0 4.8-3.4 8.9-8 10-4.6-1.1-8-5.2-8-10V5.7z' "
                   "fill='C'/><path d='M8.2 12.2l2.6 2.6 5-5' fill='none' stroke='#FFFFFF' "
                   "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::info:
            return "<circle cx='12' cy='12' r='9' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M12 11v6M12 7.5v.5' stroke='C' stroke-width='2' "
                   "stroke-linecap='round'/>";
    }
    return "";
}

}  // namespace

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr) {
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>";
    const QByteArray fill = QByteArray("'") + color.name(QColor::HexRgb).toLatin1() + "'";
    svg += QByteArray(svgOf(kind)).replace("'C'", fill);
    svg += "</svg>";
    return Icons::render(svg, side, color, dpr);
}

QIcon icon(Kind kind, int side, const QColor &color) {
    QIcon out;
    out.addPixmap(pixmap(kind, side, color, 1.0));
    out.addPixmap(pixmap(kind, side, color, 2.0));
    return out;
}

}  // namespace SettingsIcons

#include "theme/contacts_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace ContactsIcons {

namespace {

// 24 × 24 drawings; "C" is replaced by the requested colour.
const char *svgOf(Kind kind) {
    switch (kind) {
        case Kind::addFriend:
            return "<circle cx='10' cy='8' r='4' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M3 20c.6-3.8 3.4-6 7-6 1.3 0 2.5.3 3.5.8' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/><path d='M18 13v7M14.5 16.5h7' "
                   "stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::createGroup:
            return "<circle cx='9' cy='8' r='3.5' fill='none' stroke='C' stroke-width='1.8'/>"
                   "<path d='M2.5 19.5c.5-3.3 3.1-5.5 6.5-5.5s6 2.2 6.5 5.5' fill='none' "
                   "stroke='C' stroke-width='1.8' stroke-linecap='round'/><path d='M15.5 4.8a3.5 "
                   "3.5 0 0 1 0 6.4M18 14.5c1.9.8 3.2 2.6 3.5 5' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::qrCode:
            return "<rect x='3.5' y='3.5' width='6.5' height='6.5' rx='1' fill='none' stroke='C' "
                   "stroke-width='1.6'/><rect x='14' y='3.5' width='6.5' height='6.5' rx='1' "
                   "fill='none' stroke='C' stroke-width='1.6'/><rect x='3.5' y='14' width='6.5' "
                   "height='6.5' rx='1' fill='none' stroke='C' stroke-width='1.6'/><path "
                   "d='M14 14h2.5v2.5H14zM18 18h2.5v2.5H18zM18 14h2.5M14 18v2.5' fill='C' "
                   "stroke='C' stroke-width='1.2'/>";
        case Kind::scan:
            return "<path d='M3.5 8V5a1.5 1.5 0 0 1 1.5-1.5h3M16 3.5h3A1.5 1.5 0 0 1 20.5 5v3M20.5 "
                   "16v3a1.5 1.5 0 0 1-1.5 1.5h-3M8 20.5H5A1.5 1.5 0 0 1 3.5 19v-3M3.5 12h17' "
                   "fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
        case Kind::lock:
            return "<rect x='5' y='10.5' width='14' height='10' rx='2' fill='none' stroke='C' "
                   "stroke-width='1.8'/><path d='M8 10.5V7.5a4 4 0 0 1 8 0v3' fill='none' "
                   "stroke='C' stroke-width='1.8'/>";
        case Kind::more:
            return "<circle cx='5.5' cy='12' r='1.8' fill='C'/><circle cx='12' cy='12' r='1.8' "
                   "fill='C'/><circle cx='18.5' cy='12' r='1.8' fill='C'/>";
        case Kind::refresh:
            return "<path d='M19.5 12a7.5 7.5 0 1 1-2.2-5.3' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/><path d='M19.5 4v4h-4' fill='none' "
                   "stroke='C' stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::plus:
            return "<path d='M12 5v14M5 12h14' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/>";
        case Kind::group:
            return "<rect x='3' y='3' width='18' height='18' rx='4' fill='none' stroke='C' "
                   "stroke-width='1.6'/><circle cx='9.5' cy='10' r='2.5' fill='none' stroke='C' "
                   "stroke-width='1.5'/><path d='M5.5 17c.4-2 2-3.3 4-3.3s3.6 1.3 4 3.3M15 "
                   "8.5h3M15 "
                   "12h3' fill='none' stroke='C' stroke-width='1.5' stroke-linecap='round'/>";
        case Kind::download:
            return "<path d='M12 4v11M7.5 10.5L12 15l4.5-4.5M5 19.5h14' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'/>";
        case Kind::close:
            return "<path d='M6 6l12 12M18 6L6 18' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/>";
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
    QSvgRenderer renderer(svg);
    const int px = qRound(side * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, px, px));
    painter.end();
    out.setDevicePixelRatio(dpr);
    cache.insert(key, out);
    return out;
}

QIcon icon(Kind kind, int side, const QColor &color) {
    QIcon out;
    out.addPixmap(pixmap(kind, side, color, 1.0));
    out.addPixmap(pixmap(kind, side, color, 2.0));
    return out;
}

}  // namespace ContactsIcons

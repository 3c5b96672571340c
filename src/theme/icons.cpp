#include "theme/icons.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QSvgRenderer>

namespace Icons {

namespace {

// 24 × 24 outlines; "currentColor" takes the requested colour.
const char *svgOf(Kind kind) {
    switch (kind) {
        case Kind::chatBubble:
            return R"(<path fill="currentColor" d="M12 3C6.5 3 2 6.8 2 11.5c0 2.6 1.4 4.9 3.6 6.5L5 21.5l4.1-2.2c.9.2 1.9.3 2.9.3 5.5 0 10-3.8 10-8.5S17.5 3 12 3z"/>)";
        case Kind::phone:
            return R"(<rect x="6.5" y="2.5" width="11" height="19" rx="2" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M10.5 18.5h3" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>)";
        case Kind::lock:
            return R"(<rect x="5" y="10.5" width="14" height="10" rx="2" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" fill="none" stroke="currentColor" stroke-width="1.8"/>)";
        case Kind::pencil:
            return R"(<path d="M4 20h4L19 9l-4-4L4 16v4z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/><path d="M13.5 6.5l4 4" stroke="currentColor" stroke-width="1.8"/>)";
        case Kind::person:
            return R"(<circle cx="12" cy="8" r="4.2" fill="currentColor"/><path d="M3.5 21c.6-4.4 4.1-7 8.5-7s7.9 2.6 8.5 7z" fill="currentColor"/>)";
        case Kind::camera:
            return R"(<path d="M4 7.5h3.2L9 5h6l1.8 2.5H20a1 1 0 0 1 1 1V19a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8.5a1 1 0 0 1 1-1z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="13.5" r="3.5" fill="none" stroke="currentColor" stroke-width="1.8"/>)";
        case Kind::badge:
            return R"(<rect x="3" y="5" width="18" height="14" rx="2" fill="none" stroke="currentColor" stroke-width="1.8"/><circle cx="9" cy="11" r="2.2" fill="none" stroke="currentColor" stroke-width="1.6"/><path d="M5.8 16.2c.5-1.6 1.7-2.4 3.2-2.4s2.7.8 3.2 2.4M14.5 10h4M14.5 13.5h3" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>)";
        case Kind::smiley:
            return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" stroke-width="1.8"/><circle cx="9" cy="10" r="1.2" fill="currentColor"/><circle cx="15" cy="10" r="1.2" fill="currentColor"/><path d="M8.2 14.2c.9 1.5 2.2 2.3 3.8 2.3s2.9-.8 3.8-2.3" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>)";
        case Kind::folder:
            return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5h4.6l2 2.2h8.4A1.5 1.5 0 0 1 21 8.7v9.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"/>)";
        case Kind::mic:
            return R"(<rect x="9" y="3" width="6" height="11" rx="3" fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>)";
    }
    return "";
}

}  // namespace

QPixmap pixmap(Kind kind, int side, const QColor &color, qreal dpr) {
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)";
    svg += QByteArray(svgOf(kind)).replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    svg += "</svg>";
    return render(svg, side, color, dpr);
}

QPixmap render(const QByteArray &svg, int side, const QColor &color, qreal dpr) {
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
    return out;
}

QIcon icon(Kind kind, int side, const QColor &color) {
    QIcon out;
    out.addPixmap(pixmap(kind, side, color, 1.0));
    out.addPixmap(pixmap(kind, side, color, 2.0));
    return out;
}

}  // namespace Icons

namespace Icons {

QPixmap appLogo(int side, int radius, int iconSide, qreal dpr) {
    const int px = qRound(side * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::light.accent);
    p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    const QPixmap bubble = pixmap(Kind::chatBubble, iconSide, AppTheme::light.buttonText, dpr);
    p.drawPixmap(QPointF((side - iconSide) / 2.0, (side - iconSide) / 2.0), bubble);
    return out;
}

}  // namespace Icons

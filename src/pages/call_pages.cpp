#include "pages/call_pages.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "pages/incoming_call_page.h"
#include "pages/voice_call_page.h"
#include "router.h"

void registerCallPages(Router &router, CallService &calls) {
    router.registerPage(QStringLiteral("/call/active"), [&calls](const RouteMatch &, Router &r) {
        return new VoiceCallPage(calls, r, QString(), QString());
    });
    router.registerPage(QStringLiteral("/call/:id"), [&calls](const RouteMatch &m, Router &r) {
        return new VoiceCallPage(calls, r, m.param(QStringLiteral("id")),
                                 m.queryValue(QStringLiteral("name")));
    });
}

QWidget *newIncomingCallPage(CallService &calls, QWidget *parent) {
    return new IncomingCallPage(calls, parent);
}

namespace CallUi {

namespace {

// 24 × 24 shapes; "C" is replaced by the colour.
const char *svgOf(Glyph g) {
    switch (g) {
        case Glyph::mic:
            return "<rect x='9' y='3' width='6' height='11' rx='3' fill='C'/>"
                   "<path d='M6 11a6 6 0 0 0 12 0M12 17v4M9 21h6' fill='none' stroke='C' "
                   "stroke-width='1.8' stroke-linecap='round'/>";
        case Glyph::micOff:
            return "<rect x='9' y='3' width='6' height='11' rx='3' fill='C'/>"
                   "<path d='M6 11a6 6 0 0 0 12 0M12 17v4M9 21h6M4 3l16 18' fill='none' "
                   "stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
        case Glyph::answer:
            return "<path d='M6.6 10.8a15.2 15.2 0 0 0 6.6 6.6l2.2-2.2a1 1 0 0 1 1-.25 11.4 11.4 0 "
                   "0 0 3.6.57 1 1 0 0 1 1 1V20a1 1 0 0 1-1 1A17 17 0 0 1 3 4a1 1 0 0 1 1-1h3.5a1 "
                   "1 0 0 1 1 1c0 1.25.2 2.45.57 3.57a1 1 0 0 1-.25 1z' fill='C'/>";
        case Glyph::hangup:
            return "<path d='M12 9c-1.6 0-3.15.25-4.6.72v3.1a1 1 0 0 1-.56.9 11.5 11.5 0 0 0-2.66 "
                   "1.85 1 1 0 0 1-1.41 0L.29 13.1a1 1 0 0 1 0-1.41A16.9 16.9 0 0 1 12 7c4.5 0 "
                   "8.6 1.76 11.7 4.68a1 1 0 0 1 0 1.41l-2.48 2.48a1 1 0 0 1-1.41 0 11.3 11.3 0 0 "
                   "0-2.67-1.85 1 1 0 0 1-.56-.9v-3.1C15.15 9.25 13.6 9 12 9z' fill='C'/>";
        case Glyph::speakerLoud:
            return "<path d='M3 9v6h4l5 5V4L7 9z' fill='C'/><path d='M15.5 8.5a5 5 0 0 1 0 7M18 "
                   "5.5a9 9 0 0 1 0 13' fill='none' stroke='C' stroke-width='1.8' "
                   "stroke-linecap='round'/>";
        case Glyph::speakerLow:
            return "<path d='M5 9v6h4l5 5V4L9 9z' fill='C'/><path d='M17.5 8.5a5 5 0 0 1 0 7' "
                   "fill='none' stroke='C' stroke-width='1.8' stroke-linecap='round'/>";
    }
    return "";
}

}  // namespace

QPixmap glyph(Glyph g, int side, const QColor &color) {
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>";
    const QByteArray quoted = QByteArray("'") + color.name(QColor::HexRgb).toLatin1() + "'";
    svg += QByteArray(svgOf(g)).replace("'C'", quoted);
    svg += "</svg>";
    QSvgRenderer renderer(svg);
    constexpr qreal dpr = 2.0;
    QPixmap pm(qRound(side * dpr), qRound(side * dpr));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QWidget *roundButton(const QString &caption, const QString &name, QPushButton **button,
                     QWidget *parent) {
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCaptionGap);
    auto *b = new QPushButton(column);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    b->setToolTip(caption);
    b->setFixedSize(kButtonSide, kButtonSide);
    b->setIconSize(QSize(kGlyphSide, kGlyphSide));
    b->setCursor(Qt::PointingHandCursor);
    auto *label = new QLabel(caption, column);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                             .arg(kSecondary.name(QColor::HexArgb))
                             .arg(kCaptionPx));
    layout->addWidget(b, 0, Qt::AlignHCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    *button = b;
    return column;
}

void paintRound(QPushButton *button, const QColor &fill, Glyph g, const QColor &iconColor) {
    const QString css = QStringLiteral(
                            "QPushButton { background: %1; border: none; border-radius: %2px; }"
                            "QPushButton:focus { border: 2px solid %3; }")
                            .arg(QStringLiteral("rgba(%1,%2,%3,%4)")
                                     .arg(fill.red())
                                     .arg(fill.green())
                                     .arg(fill.blue())
                                     .arg(fill.alphaF()))
                            .arg(kButtonSide / 2)
                            .arg(kForeground.name());
    if (button->styleSheet() != css) {
        button->setStyleSheet(css);
    }
    button->setIcon(QIcon(glyph(g, kGlyphSide, iconColor)));
    button->setProperty("glyph", int(g));
}

}  // namespace CallUi

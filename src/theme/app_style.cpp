#include "theme/app_style.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

using namespace AppTheme;

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Both orientations from one template: %1 is the bar's thickness property,
// %2 the handle's length property, %3 the handle's side margins.
QString scrollBarRules() {
    const ScrollBarSizes &b = scrollBar;
    const int inset = b.handleInset;
    const QString tmpl = QStringLiteral(
        "QScrollBar:%1 { background: transparent; border: none; margin: 0; %2: %3px; }\n"
        "QScrollBar::handle:%1 { background: %4; border-radius: %5px; %6: %7px;"
        " margin: %8; }\n"
        "QScrollBar::handle:%1:hover, QScrollBar::handle:%1:pressed { background: %9;"
        " border-radius: %10px; margin: 0; }\n"
        "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { border: none; background: none;"
        " width: 0; height: 0; }\n"
        "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: transparent; }\n");
    const auto rules = [&](const QString &orientation, const QString &thickness,
                           const QString &length, const QString &margin) {
        return tmpl.arg(orientation, thickness)
            .arg(b.width)
            .arg(AppStyle::css(b.handle))
            .arg((b.width - 2 * inset) / 2)
            .arg(length)
            .arg(b.minHandle)
            .arg(margin, AppStyle::css(b.handleHover))
            .arg(b.width / 2);
    };
    const QString sideInset = QStringLiteral("0 %1px").arg(inset);
    const QString endInset = QStringLiteral("%1px 0").arg(inset);
    return rules(QStringLiteral("vertical"), QStringLiteral("width"), QStringLiteral("min-height"),
                 sideInset) +
           rules(QStringLiteral("horizontal"), QStringLiteral("height"),
                 QStringLiteral("min-width"), endInset);
}

}  // namespace

QString AppStyle::css(const QColor &c) {
    if (c.alpha() == 255) {
        return c.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 2);
}

QFont AppStyle::font(const TextStyle &style) {
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(style.pixelSize);
    f.setWeight(QFont::Weight(style.weight));
    return f;
}

QFont AppStyle::baseFont() {
    return font(light.bodyMedium);
}

void AppStyle::setTextStyle(QWidget *w, const TextStyle &style) {
    w->setFont(font(style));
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, style.color);
    p.setColor(QPalette::Text, style.color);
    w->setPalette(p);
}

QString AppStyle::styleSheet() {
    const Tokens &t = light;
    const QString accent = css(t.accent);
    const QString disabledFill = css(withAlpha(t.accent, disabledButtonOpacity));
    const QString disabledText = css(withAlpha(t.buttonText, disabledButtonTextOpacity));
    const int pillRadius = session.pillButtonHeight / 2;

    QString s;
    s += QStringLiteral("QWidget[surface=\"page\"] { background: %1; }\n").arg(css(t.surface));
    s += QStringLiteral(
             "QLineEdit { background: %1; border: %2px solid %3; border-radius: %4px;"
             " padding: 0 10px; min-height: %5px; color: %6;"
             " selection-background-color: %7; }\n"
             "QLineEdit:focus { border-color: %8; }\n"
             "QLineEdit:disabled { color: %9; }\n")
             .arg(css(t.fieldFill))
             .arg(t.fieldBorderWidth)
             .arg(css(t.fieldBorder))
             .arg(t.fieldRadius)
             .arg(session.fieldHeight - 2 * t.fieldBorderWidth)
             .arg(css(t.textPrimary), accent, css(t.fieldFocusBorder), css(t.textSecondary));
    s += QStringLiteral(
             "QPushButton[role=\"primary\"], QPushButton[role=\"danger\"] { border: none;"
             " border-radius: %1px; color: %2; min-height: %3px; padding: 0 16px; }\n"
             "QPushButton[role=\"primary\"] { background: %4; }\n"
             "QPushButton[role=\"primary\"]:disabled { background: %5; color: %6; }\n"
             "QPushButton[role=\"danger\"] { background: %7; }\n"
             "QPushButton[shape=\"pill\"] { border-radius: %8px; min-height: %9px; }\n")
             .arg(t.buttonRadius)
             .arg(css(t.buttonText))
             .arg(t.buttonHeight)
             .arg(accent, disabledFill, disabledText, css(danger))
             .arg(pillRadius)
             .arg(session.pillButtonHeight);
    s += QStringLiteral(
             "QPushButton[role=\"text\"] { border: none; background: transparent; color: %1;"
             " padding: 0 6px; }\n"
             "QPushButton[role=\"text\"]:disabled { color: %2; }\n"
             "QPushButton[role=\"plain\"] { border: %3px solid %4; border-radius: %5px;"
             " background: %6; color: %7; min-height: %8px; padding: 0 16px; }\n")
             .arg(accent, css(t.textSecondary))
             .arg(t.fieldBorderWidth)
             .arg(css(t.divider))
             .arg(t.buttonRadius)
             .arg(css(t.surface), css(t.textPrimary))
             .arg(t.buttonHeight - 8);
    s += QStringLiteral("QToolButton[role=\"icon\"] { border: none; background: transparent; }\n");
    s += scrollBarRules();
    return s;
}

void AppStyle::apply(QApplication &app) {
    app.setFont(baseFont());
    QPalette p = app.palette();
    p.setColor(QPalette::Window, light.pageBackground);
    p.setColor(QPalette::Base, light.surface);
    p.setColor(QPalette::WindowText, light.textPrimary);
    p.setColor(QPalette::Text, light.textPrimary);
    p.setColor(QPalette::PlaceholderText, light.textFaint);
    p.setColor(QPalette::Highlight, light.accent);
    p.setColor(QPalette::HighlightedText, light.buttonText);
    p.setColor(QPalette::ButtonText, light.textPrimary);
    app.setPalette(p);
    app.setStyleSheet(styleSheet());
}

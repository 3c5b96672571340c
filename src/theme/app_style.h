#pragma once

#include "theme/app_theme.h"

#include <QFont>
#include <QString>

class QApplication;
class QWidget;

// The application's look, built from the theme tokens: the style sheet that
// every screen inherits and the fonts of the text styles.
//
// Widgets opt into the shared roles with dynamic properties:
//   role = "primary"  filled accent button (44 high), "text" flat text button,
//          "danger" filled red button, "title"/"hint"/"error"/"caption" labels
//   shape = "pill"    fully rounded ends (48 high)
//   surface = "page"  white page background
class AppStyle {
public:
    static QString styleSheet();
    // The application font: the family list at body size.
    static QFont baseFont();
    // A font of one text style.
    static QFont font(const AppTheme::TextStyle &style);
    // Font, palette and style sheet for the whole application.
    static void apply(QApplication &app);
    // Applies one text style (font and colour) to a widget.
    static void setTextStyle(QWidget *w, const AppTheme::TextStyle &style);
    // "#rrggbb" or "rgba(r,g,b,a)" for a style sheet.
    static QString css(const QColor &c);
};

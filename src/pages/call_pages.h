#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include "theme/app_theme.h"

class CallService;
class QPushButton;
class QWidget;
class Router;

// Registers the call screen: "/call/active" (the call in progress) before
// "/call/:id" (places a call to that user unless one is under way).
void registerCallPages(Router &router, CallService &calls);
// The ringing invitation, as CallOverlay builds it over every screen.
QWidget *newIncomingCallPage(CallService &calls, QWidget *parent);

// What the call screens share: their colours, glyphs and round buttons.
namespace CallUi {

inline constexpr QColor kBackground = AppTheme::argb(0xFF1F2024);
inline constexpr QColor kForeground = AppTheme::argb(0xFFFFFFFF);
inline constexpr QColor kSecondary = AppTheme::argb(0xB3FFFFFF);
inline constexpr QColor kHangupRed = AppTheme::argb(0xFFFA5151);
inline constexpr QColor kAnswerGreen = AppTheme::argb(0xFF2EBD60);
inline constexpr QColor kLightFill = AppTheme::argb(0xFFF2F2F2);
inline constexpr QColor kDarkIcon = AppTheme::argb(0xFF191919);
inline constexpr QColor kTranslucentFill = AppTheme::argb(0x33FFFFFF);
inline constexpr int kAvatarSide = 120;
inline constexpr int kButtonSide = 64;
inline constexpr int kGlyphSide = 30;
inline constexpr int kCaptionPx = 13;
inline constexpr int kNamePx = 22;
inline constexpr int kStatusPx = 15;
inline constexpr int kSideMargin = 24;
inline constexpr int kTopMargin = 72;
inline constexpr int kIncomingTopMargin = 96;
inline constexpr int kBottomMargin = 56;
inline constexpr int kIncomingBottomMargin = 72;
inline constexpr int kAvatarToName = 20;
inline constexpr int kNameToStatus = 10;
inline constexpr int kCaptionGap = 8;
inline constexpr int kCallButtonGap = 48;
inline constexpr int kIncomingButtonGap = 96;

enum class Glyph { mic, micOff, hangup, answer, speakerLoud, speakerLow };

QPixmap glyph(Glyph g, int side, const QColor &color);

// A round button with its caption under it; the button is named `name` and
// carries the caption as its accessible name.
QWidget *roundButton(const QString &caption, const QString &name, QPushButton **button,
                     QWidget *parent);
void paintRound(QPushButton *button, const QColor &fill, Glyph g, const QColor &iconColor);

}  // namespace CallUi

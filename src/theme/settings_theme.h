#pragma once

// The settings, profile and diagnostics screens: grouped rows on a grey page.

#include "theme/app_theme.h"

#include <QColor>

namespace SettingsTheme {

using AppTheme::argb;

inline constexpr int barHeight = 48;
inline constexpr int barIcon = 20;
inline constexpr int contentMaxWidth = 640;  // rows stay readable on a wide window
inline constexpr int pagePadding = 16;
inline constexpr int groupSpacing = 12;
inline constexpr int groupRadius = 8;
inline constexpr int rowHeight = 52;
inline constexpr int rowPadding = 16;
inline constexpr int rowNoteHeight = 68;  // a row with a grey note under its label
inline constexpr int chevron = 16;
inline constexpr int valueMaxWidth = 180;  // right-hand texts are cut with an ellipsis
inline constexpr int profileAvatar = 56;
inline constexpr int profileRowHeight = 80;
inline constexpr QColor rowHover = argb(0xFFF5F5F5);
inline constexpr QColor focusRing = argb(0xFF07C160);
inline constexpr AppTheme::TextStyle label = {15, 400, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle value = {14, 400, argb(0xFF888888)};
inline constexpr AppTheme::TextStyle note = {12, 400, argb(0xFFB2B2B2)};
inline constexpr AppTheme::TextStyle dangerLabel = {15, 400, argb(0xFFFA5151)};
inline constexpr AppTheme::TextStyle sectionTitle = {13, 500, argb(0xFF888888)};
inline constexpr AppTheme::TextStyle mono = {12, 400, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle agreement = {13, 400, argb(0xFF191919)};
inline constexpr qreal agreementLineHeight = 1.6;
inline constexpr AppTheme::TextStyle updateText = {14, 400, argb(0xFF191919)};
inline constexpr qreal updateLineHeight = 1.5;
inline constexpr int debugLabelWidth = 140;

// The on/off switch.
inline constexpr int switchWidth = 44;
inline constexpr int switchHeight = 24;
inline constexpr int switchKnobMargin = 2;
inline constexpr QColor switchOff = argb(0xFFE0E0E0);
inline constexpr QColor switchKnob = argb(0xFFFFFFFF);

// Avatar cropping.
inline constexpr int cropViewSide = 320;
inline constexpr int cropOutputSide = 640;
inline constexpr QColor cropShade = argb(0x99000000);
inline constexpr QColor cropFrame = argb(0xFFFFFFFF);
inline constexpr qreal cropMaxZoom = 4.0;

// Empty states inside a page.
inline constexpr int bigIcon = 72;
inline constexpr QColor bigIconColor = argb(0xFFB2B2B2);
inline constexpr AppTheme::TextStyle emptyTitle = {16, 500, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle emptyLine = {13, 400, argb(0xFF888888)};

}  // namespace SettingsTheme

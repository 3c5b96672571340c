#pragma once

// Sizes and colours of the contact screens: the friend picker, the contacts
// panel's lists, the user card and the QR card.

#include "theme/app_theme.h"

#include <QColor>

namespace ContactsTheme {

using AppTheme::argb;

// Friend picker.
inline constexpr int pickerHeaderHeight = 28;
inline constexpr int pickerRowCompact = 40;
inline constexpr int pickerRow = 60;
inline constexpr int pickerAvatarCompact = 28;
inline constexpr int pickerAvatar = 44;
inline constexpr int pickerAvatarRadius = 6;
inline constexpr int pickerPadding = 12;
inline constexpr int pickerGap = 10;
inline constexpr int pickerCheck = 18;
inline constexpr QColor pickerHeaderBand = argb(0xFFF2F2F2);
inline constexpr AppTheme::TextStyle pickerHeaderText = {12, 500, argb(0xFF888888)};
inline constexpr AppTheme::TextStyle pickerName = {15, 400, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle pickerNameCompact = {13, 400, argb(0xFF191919)};
inline constexpr QColor pickerCheckOff = argb(0xFFC8C8C8);
inline constexpr QColor pickerSearchFillCompact = argb(0xFFF0F0F0);
inline constexpr int pickerStripHeight = 64;
inline constexpr int pickerStripSpacing = 8;
inline constexpr int pickerStripBadge = 16;
inline constexpr QColor pickerStripBadgeFill = argb(0xCC191919);
inline constexpr int indexBarWidth = 22;
inline constexpr int indexCellHeight = 16;
inline constexpr AppTheme::TextStyle indexLetter = {11, 600, argb(0xFF07C160)};
inline constexpr QColor indexLetterOff = argb(0xFFCCCCCC);
inline constexpr int indexJumpMs = 200;

// Contacts panel rows.
inline constexpr int contactRowHeight = 60;
inline constexpr int contactAvatar = 40;  // a circle of radius 20
inline constexpr int contactButtonHeight = 26;
inline constexpr int contactButtonWidth = 48;
inline constexpr int contactButtonRadius = 4;
inline constexpr QColor contactButtonOutline = argb(0xFFD0D0D0);
inline constexpr AppTheme::TextStyle contactButtonText = {12, 500, argb(0xFFFFFFFF)};
inline constexpr AppTheme::TextStyle contactStatus = {12, 400, argb(0xFF999999)};
inline constexpr QColor contactAccepted = argb(0xFF07C160);
inline constexpr int tabBarHeight = 36;
inline constexpr int tabBadgeHeight = 16;

// Dialogs and cards.
inline constexpr int addFriendWidth = 360;
inline constexpr int createGroupWidth = 380;
inline constexpr int createGroupHeight = 480;
inline constexpr int resultAvatar = 36;  // a circle of radius 18
inline constexpr int qrOnCard = 180;
inline constexpr int qrOnPage = 220;
inline constexpr int qrCardWidth = 320;
inline constexpr int qrSaveScale = 3;  // the saved picture, in pixels per point of the card
inline constexpr AppTheme::TextStyle cardName = {18, 600, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle cardLine = {13, 400, argb(0xFF888888)};
inline constexpr int settingsAvatar = 64;
inline constexpr int settingsRowHeight = 44;

}  // namespace ContactsTheme

#pragma once

// The desktop window's own colours and sizes: title bar, rail, panels,
// conversation rows and notification cards.

#include "theme/app_theme.h"

#include <QColor>

namespace DesktopTheme {

using AppTheme::argb;

// Window frame.
inline constexpr int titleBarHeight = 36;
inline constexpr QColor titleBarBackground = argb(0xFFF5F5F5);
inline constexpr QColor titleBarLine = argb(0xFFDEDEDE);
inline constexpr AppTheme::TextStyle titleBarText = {12, 500, argb(0xFF333333)};
inline constexpr int titleButtonWidth = 46;
inline constexpr int titleButtonIcon = 12;
inline constexpr QColor titleButtonHover = argb(0x18000000);
inline constexpr QColor closeButtonHover = argb(0xFFE81123);
inline constexpr QColor titleButtonIconColor = argb(0xFF333333);

// Rail.
inline constexpr int railWidth = 64;
inline constexpr QColor railBackground = argb(0xFF2E2E2E);
inline constexpr int railAvatarRadius = 18;
inline constexpr int railAvatarLetter = 14;
inline constexpr int railTab = 48;
inline constexpr int railIcon = 24;
inline constexpr qreal railActiveOpacity = 0.28;
inline constexpr QColor railInactive = argb(0xFFB2B2B2);
inline constexpr QColor railActive = argb(0xFFFFFFFF);
inline constexpr int railSpacing = 8;
inline constexpr int railMargin = 16;

// Counts on the rail and in rows.
inline constexpr QColor badgeRed = argb(0xFFFF4B4B);
inline constexpr QColor badgeText = argb(0xFFFFFFFF);
inline constexpr int badgeHeight = 18;
inline constexpr int badgeTextSize = 11;
inline constexpr int dotRadius = 5;

// Middle panel and chat area.
inline constexpr int middleWidth = 260;
inline constexpr int dividerWidth = 1;
inline constexpr QColor panelBackground = argb(0xFFF7F7F7);
inline constexpr QColor emptyChatBackground = argb(0xFFF5F5F5);
inline constexpr int emptyChatIcon = 64;
inline constexpr QColor emptyChatIconColor = argb(0xFFD0D0D0);
inline constexpr AppTheme::TextStyle emptyChatText = {15, 400, argb(0xFF999999)};
inline constexpr int emptyStateSpacing = 16;  // between the icon and its line
inline constexpr int panelHeaderHeight = 48;
inline constexpr AppTheme::TextStyle panelHeader = {15, 600, argb(0xFF191919)};
inline constexpr int panelPadding = 12;
inline constexpr int searchHeight = 28;
inline constexpr int searchRadius = 6;
inline constexpr int searchIcon = 14;
inline constexpr QColor searchFill = argb(0xFFEAEAEA);

// Conversation rows.
inline constexpr int rowHeight = 64;
inline constexpr int rowPadding = 12;
inline constexpr int rowAvatar = 40;
inline constexpr int rowGap = 10;
inline constexpr int rowPinIcon = 12;
inline constexpr QColor rowSelected = argb(0xFFDCDCDC);
inline constexpr QColor rowHover = argb(0xFFEAEAEA);
inline constexpr AppTheme::TextStyle rowName = {14, 400, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle rowTime = {11, 400, argb(0xFFB2B2B2)};
inline constexpr AppTheme::TextStyle rowPreview = {12, 400, argb(0xFF999999)};
inline constexpr QColor rowMarker = argb(0xFFFA5151);
inline constexpr QColor rowPinColor = argb(0xFF999999);
inline constexpr int rowMutedIcon = 14;
inline constexpr QColor rowMutedColor = argb(0xFFB2B2B2);

// Empty list and search without matches: an icon over one line.
inline constexpr int emptyListIcon = 48;
inline constexpr int emptyListSpacing = 12;
inline constexpr AppTheme::TextStyle emptyListText = {13, 400, argb(0xFF999999)};
inline constexpr AppTheme::TextStyle avatarLetter = {16, 500, argb(0xFFFFFFFF)};

// In-window notification cards.
inline constexpr int cardWidth = 280;
inline constexpr int cardMargin = 16;
inline constexpr int cardSpacing = 8;
inline constexpr int cardRadius = 10;
inline constexpr int cardStripe = 4;
inline constexpr int cardPadding = 12;
inline constexpr int cardShadowBlur = 16;
inline constexpr QColor cardBackground = argb(0xFF2C2C2C);
inline constexpr AppTheme::TextStyle cardTitle = {13, 600, argb(0xFFFFFFFF)};
inline constexpr AppTheme::TextStyle cardBody = {12, 400, argb(0xFFBBBBBB)};
inline constexpr int cardFadeMs = 200;

// Settings panel.
inline constexpr QColor settingsHeaderBackground = argb(0xFFF0F0F0);
inline constexpr AppTheme::TextStyle settingsHeader = {15, 600, argb(0xFF191919)};
inline constexpr int profileAvatarRadius = 28;
inline constexpr int profileAvatarLetter = 20;
inline constexpr AppTheme::TextStyle profileName = {15, 600, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle profileXid = {12, 400, argb(0xFF999999)};
inline constexpr int logoutHeight = 44;
inline constexpr int settingsItemHeight = 48;

// Search results (conversation panel, quick switcher) and find in a chat.
inline constexpr int resultHeaderHeight = 30;
inline constexpr AppTheme::TextStyle resultHeader = {12, 400, argb(0xFF999999)};
inline constexpr int resultRowHeight = 56;
inline constexpr int resultAvatar = 36;
inline constexpr AppTheme::TextStyle resultTitle = {14, 400, argb(0xFF191919)};
inline constexpr AppTheme::TextStyle resultDetail = {12, 400, argb(0xFF999999)};
inline constexpr QColor resultMatch = argb(0xFF07C160);
inline constexpr int resultExcerptLead = 8;  // characters kept before the first match
inline constexpr int switcherWidth = 420;
inline constexpr int switcherRows = 8;
inline constexpr int findBarHeight = 40;
inline constexpr QColor messageFlash = argb(0x4007C160);
inline constexpr int messageFlashMs = 1800;

}  // namespace DesktopTheme

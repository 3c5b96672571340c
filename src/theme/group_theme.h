#pragma once

// Sizes and colours of the group settings: the panel's cards and the member chips.

#include "theme/app_theme.h"

#include <QColor>

namespace GroupTheme {

using AppTheme::argb;

inline constexpr int panelWidth = 280;
inline constexpr int cardRadius = 8;
inline constexpr int cardPadding = 12;
inline constexpr QColor panelBackground = argb(0xFFF5F5F5);
inline constexpr int groupAvatarRadius = 26;
inline constexpr int cameraBadge = 18;
inline constexpr int rowHeight = 40;
inline constexpr int searchThreshold = 12;  // more members than this get a search field

// Member chips.
inline constexpr int chipWidth = 52;
inline constexpr int chipHeight = 70;
inline constexpr int chipSpacing = 10;
inline constexpr int chipAvatarRadius = 22;
inline constexpr int chipBadgeHeight = 14;
inline constexpr int chipKick = 16;
inline constexpr QColor ownerBadge = argb(0xFFFFA000);
inline constexpr QColor adminBadge = argb(0xFF07C160);
inline constexpr QColor addChipFill = argb(0xFFEDEDED);
inline constexpr QColor addChipPlus = argb(0xFF888888);
inline constexpr AppTheme::TextStyle chipName = {11, 400, argb(0xFF555555)};
inline constexpr AppTheme::TextStyle chipBadgeText = {9, 600, argb(0xFFFFFFFF)};

// Phone screens.
inline constexpr int phoneHeaderAvatar = 56;
inline constexpr int phoneTileAvatar = 44;
inline constexpr int phoneRowAvatar = 40;
inline constexpr int phoneColumns = 5;
inline constexpr int phoneRowHeight = 56;
inline constexpr QColor ownerTag = argb(0xFF07C160);
inline constexpr QColor adminTag = argb(0xFFFF9800);

}  // namespace GroupTheme

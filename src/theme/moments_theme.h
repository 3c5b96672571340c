#pragma once

// The moments screens' own colours and sizes: the feed's cards, picture
// grid, comment box, the panel's header and bars, the publish dialog.

#include "theme/app_theme.h"

#include <QColor>

namespace MomentsTheme {

using AppTheme::argb;

// Panel.
inline constexpr QColor headerBackground = argb(0xFFF0F0F0);
inline constexpr int headerHeight = 48;
inline constexpr AppTheme::TextStyle headerTitle = {15, 600, argb(0xFF191919)};
inline constexpr int headerButton = 32;
inline constexpr int headerIcon = 18;
inline constexpr QColor headerIconColor = argb(0xFF555555);
inline constexpr QColor feedBackground = argb(0xFFFFFFFF);
inline constexpr int newBarHeight = 30;
inline constexpr QColor newBarBackground = argb(0xFFE8F8EF);
inline constexpr AppTheme::TextStyle newBarText = {12, 500, argb(0xFF07C160)};
inline constexpr AppTheme::TextStyle emptyText = {13, 400, argb(0xFF999999)};
inline constexpr AppTheme::TextStyle errorTitle = {14, 500, argb(0xFF555555)};
inline constexpr int loadMoreHeight = 36;
inline constexpr int ringSide = 20;
inline constexpr int nearEndPx = 200;  // load the next page this close to the end

// Card.
inline constexpr int padding = 12;
inline constexpr int avatar = 40;
inline constexpr int gap = 8;
inline constexpr AppTheme::TextStyle name = {13, 600, argb(0xFF576B95)};
inline constexpr AppTheme::TextStyle content = {14, 400, argb(0xFF191919)};
inline constexpr qreal contentLineHeight = 1.4;
inline constexpr QColor link = argb(0xFF576B95);
inline constexpr AppTheme::TextStyle time = {11, 400, argb(0xFF999999)};
inline constexpr int footerHeight = 24;
inline constexpr int footerIcon = 16;
inline constexpr int footerSpacing = 12;
inline constexpr AppTheme::TextStyle count = {12, 400, argb(0xFF999999)};
inline constexpr QColor iconColor = argb(0xFF8C8C8C);
inline constexpr QColor likedColor = argb(0xFF07C160);
inline constexpr QColor removeColor = argb(0xFFB2B2B2);
inline constexpr QColor divider = argb(0xFFE5E5E5);
inline constexpr int dividerIndent = 16;
inline constexpr QColor rowFocus = argb(0xFFF7F7F7);

// Likes and comments under a card.
inline constexpr QColor boxFill = argb(0xFFF2F2F2);
inline constexpr int boxPadding = 6;
inline constexpr int boxRadius = 4;
inline constexpr int boxLineGap = 3;
inline constexpr AppTheme::TextStyle commentName = {12, 500, argb(0xFF576B95)};
inline constexpr AppTheme::TextStyle commentText = {12, 400, argb(0xFF191919)};
inline constexpr QColor heart = argb(0xFFFA5151);
inline constexpr int commentsShown = 3;

// Pictures and video.
inline constexpr int singleWidth = 160;
inline constexpr int singleHeight = 120;
inline constexpr int singleRadius = 4;
inline constexpr int tileFew = 80;   // 2 to 4 pictures
inline constexpr int tileMany = 72;  // 5 to 9
inline constexpr int tileGap = 3;
inline constexpr int tileRadius = 3;
inline constexpr int maxPictures = 9;
inline constexpr QColor pictureLoading = argb(0xFFEDEDED);
inline constexpr int videoWidth = 200;
inline constexpr int videoHeight = 124;
inline constexpr QColor videoBackground = argb(0xFF000000);
inline constexpr int playIcon = 40;

// Publish dialog and composer.
inline constexpr int dialogWidth = 440;
inline constexpr int commentDialogWidth = 380;
inline constexpr int commentListMax = 200;
inline constexpr int dialogButtonHeight = 36;  // 发布 and 发送, as tall as 取消
inline constexpr int barButtonHeight = 32;     // 发布 in the phone composer's bar
inline constexpr int composerTile = 80;
inline constexpr int composerTileGap = 6;
inline constexpr int composerVideo = 160;
inline constexpr int removeBadge = 20;
inline constexpr QColor addTileFill = argb(0xFFF2F2F2);
inline constexpr QColor addTileIcon = argb(0xFFB2B2B2);
inline constexpr int addIcon = 28;
inline constexpr int textLines = 5;
inline constexpr int progressHeight = 4;

// Phone user page.
inline constexpr int coverHeight = 240;
inline constexpr QColor coverLoading = argb(0xFFEDEDED);
inline constexpr QColor coverTop = argb(0xFF5B6B82);
inline constexpr QColor coverBottom = argb(0xFF8A9BB0);
inline constexpr AppTheme::TextStyle coverName = {18, 600, argb(0xFFFFFFFF)};
inline constexpr int coverAvatar = 60;

}  // namespace MomentsTheme

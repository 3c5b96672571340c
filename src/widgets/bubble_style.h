#pragma once

// Sizes and colours of the chat timeline and its bubbles, in logical pixels.
// One place, so the painted layout and its hit areas agree.

#include "theme/app_theme.h"

#include <QColor>
#include <QString>

namespace BubbleStyle {

// Row frame.
inline constexpr int kRowPadH = 16;
inline constexpr int kRowPadV = 6;
inline constexpr int kAvatar = 36;
inline constexpr int kAvatarGap = 10;
inline constexpr int kCheckBox = 18;
inline constexpr int kCheckGap = 10;
inline constexpr int kNameHeight = 18;
inline constexpr int kTimeGap = 6;
inline constexpr int kStatusGap = 6;
inline constexpr int kReadHeight = 18;

// Quote block.
inline constexpr int kQuoteMaxWidth = 360;
inline constexpr int kQuoteHeight = 26;
inline constexpr int kQuoteGap = 4;
inline constexpr int kQuoteBar = 3;

// Text bubble.
inline constexpr int kTextMaxWidth = 400;
inline constexpr int kTextPadH = 12;
inline constexpr int kTextPadV = 8;
inline constexpr int kTextFontPx = 15;
// A text of a few emoji and nothing else is shown larger.
inline constexpr int kEmojiOnlyFontPx = 2 * kTextFontPx;
inline constexpr int kEmojiOnlyMaxCount = 3;
inline constexpr qreal kTextLineHeight = 1.6;
inline constexpr int kCollapseUnits = 200;
inline constexpr int kToggleHeight = 22;
inline constexpr int kBubbleRadius = 8;
inline constexpr int kBubbleTailRadius = 2;

// Media.
inline constexpr int kImageWidth = 200;
inline constexpr int kImageLoadingHeight = 150;
inline constexpr int kImageMinHeight = 80;
inline constexpr int kImageMaxHeight = 300;
inline constexpr int kHeldHintGap = 6;  // picture outline to the "click to load" hint
inline constexpr int kVoiceMinWidth = 80;
inline constexpr int kVoiceMaxWidth = 200;
inline constexpr int kVoicePerSecond = 4;
inline constexpr int kVoiceHeight = 40;
inline constexpr int kFileWidth = 280;
inline constexpr int kFileHeight = 78;
inline constexpr int kFileIcon = 36;
inline constexpr int kCardWidth = 220;
inline constexpr int kCardHeight = 96;
inline constexpr int kCardAvatar = 40;

// The phone's bubble.
inline constexpr int kPhoneTextFontPx = 16;
inline constexpr int kPhoneQuoteMaxWidth = 220;
inline constexpr int kPhoneQuoteLine = 17;
inline constexpr int kPhoneQuotePadV = 4;
inline constexpr int kPhoneImageMaxWidth = 220;
inline constexpr int kPhoneImageMaxHeight = 280;
inline constexpr int kPhoneImageMinSide = 60;
inline constexpr int kPhoneImagePlaceholder = 200;
inline constexpr int kVideoWidth = 200;
inline constexpr int kVideoHeight = 150;
inline constexpr int kVideoPlay = 48;
inline constexpr int kPhoneFileIcon = 22;
inline constexpr int kPhoneFileHeight = 44;
inline constexpr int kPhoneFileMaxWidth = 240;
inline constexpr int kPhoneSpinner = 14;
inline constexpr int kPhoneErrorIcon = 14;
inline constexpr int kVoiceProgress = 2;

// Centred lines.
inline constexpr int kCentredHeight = 30;
inline constexpr int kSystemPadH = 10;
inline constexpr int kSystemPadV = 4;
inline constexpr int kDividerHeight = 32;
inline constexpr int kDaySeparatorHeight = 30;
inline constexpr int kTopSlotHeight = 36;
inline constexpr int kSpinner = 16;
inline constexpr int kSmallFontPx = 12;
inline constexpr int kTimeFontPx = 11;

// Scroll-to-bottom button.
inline constexpr int kJumpButton = 36;
inline constexpr int kJumpMargin = 16;
inline constexpr int kBadgeHeight = 16;

// Colours.
inline constexpr QColor kMineBubble = AppTheme::argb(0xFF95EC69);
inline constexpr QColor kOtherBubble = AppTheme::argb(0xFFFFFFFF);
inline constexpr QColor kTimelineBackground = AppTheme::argb(0xFFF5F5F5);
inline constexpr QColor kLink = AppTheme::argb(0xFF576B95);
inline constexpr QColor kMentionRow = AppTheme::argb(0xFFFFF7D6);
inline constexpr QColor kSelectedRow = AppTheme::argb(0xFFE3F6E9);
inline constexpr QColor kQuoteFill = AppTheme::argb(0xFFEAEAEA);
inline constexpr QColor kSystemFill = AppTheme::argb(0xFFDADADA);
inline constexpr QColor kImageFill = AppTheme::argb(0xFFE0E0E0);
inline constexpr QColor kDanger = AppTheme::argb(0xFFFA5151);
inline constexpr QColor kSelection = AppTheme::argb(0xFFB5D7FF);
inline constexpr QColor kBadgeText = AppTheme::argb(0xFFFFFFFF);
inline constexpr QColor kProgressTrack = AppTheme::argb(0xFFDDDDDD);
inline constexpr QColor kCardAvatarFill = AppTheme::argb(0xFF07C160);
inline constexpr QColor kVideoFill = AppTheme::argb(0xFF2B2B2B);
inline constexpr QColor kPhoneImageLoading = AppTheme::argb(0xFFEEEEEE);
inline constexpr QColor kPhoneImageBroken = AppTheme::argb(0xFFD6D6D6);
inline constexpr QColor kTimePill = AppTheme::argb(0x66000000);
inline constexpr QColor kViewerBackdrop = AppTheme::argb(0xE6000000);

// The hint on a picture that waits for the user's click.
inline const QString kLoadPicture = QStringLiteral("点击加载图片");

}  // namespace BubbleStyle

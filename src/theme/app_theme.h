#pragma once

// The visual constants of the light theme. Widgets and the style sheet use
// these names, never literal colours or pixel values.

#include "utils/avatar_color.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <array>

namespace AppTheme {

constexpr QColor argb(quint32 v) {
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF),
                  int((v >> 24) & 0xFF));
}

struct TextStyle {
    int pixelSize;
    int weight;  // QFont::Weight
    QColor color;
};

struct Tokens {
    // Colours.
    QColor accent;  // primary and secondary colour, buttons, focus borders, selection
    QColor pageBackground;
    QColor surface;  // surfaces, app bars, input fills
    QColor textPrimary;
    QColor textSecondary;
    QColor textFaint;  // faint text and hints
    QColor divider;    // dividers and input borders
    qreal dividerThickness;

    // Type.
    qreal lineHeight;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    // App bar: no shadow, centred title, hairline at the bottom.
    QColor appBarBackground;
    TextStyle appBarTitle;
    qreal appBarHairline;
    QColor appBarHairlineColor;

    // Primary button: filled accent, no shadow, full available width.
    QColor buttonBackground;
    QColor buttonText;
    int buttonRadius;
    int buttonHeight;

    // Text field: accent border when focused.
    QColor fieldFill;
    QColor fieldBorder;
    QColor fieldFocusBorder;
    int fieldBorderWidth;
    int fieldRadius;

    // Avatars: rounded squares; without a picture, a tinted square with the
    // first character (or a person icon) in avatarForeground.
    int avatarRadius;
    qreal avatarPlaceholderOpacity;  // of the accent colour
    QColor avatarForeground;
    qreal avatarLetterScale;  // font size as a fraction of the side
    qreal avatarIconScale;
    int avatarLetterWeight;
};

inline constexpr Tokens light{
    .accent = argb(0xFF07C160),
    .pageBackground = argb(0xFFEDEDED),
    .surface = argb(0xFFFFFFFF),
    .textPrimary = argb(0xFF191919),
    .textSecondary = argb(0xFF888888),
    .textFaint = argb(0xFFB2B2B2),
    .divider = argb(0xFFE5E5E5),
    .dividerThickness = 0.5,

    .lineHeight = 1.5,
    .titleLarge = {18, QFont::DemiBold, argb(0xFF191919)},
    .titleMedium = {16, QFont::DemiBold, argb(0xFF191919)},
    .titleSmall = {15, QFont::Medium, argb(0xFF191919)},
    .bodyLarge = {15, QFont::Normal, argb(0xFF191919)},
    .bodyMedium = {14, QFont::Normal, argb(0xFF191919)},
    .bodySmall = {13, QFont::Normal, argb(0xFF888888)},
    .labelLarge = {14, QFont::Medium, argb(0xFF191919)},
    .labelMedium = {13, QFont::Normal, argb(0xFF888888)},
    .labelSmall = {12, QFont::Normal, argb(0xFFB2B2B2)},

    .appBarBackground = argb(0xFFFFFFFF),
    .appBarTitle = {17, QFont::DemiBold, argb(0xFF191919)},
    .appBarHairline = 0.5,
    .appBarHairlineColor = argb(0xFFE5E5E5),

    .buttonBackground = argb(0xFF07C160),
    .buttonText = argb(0xFFFFFFFF),
    .buttonRadius = 6,
    .buttonHeight = 44,

    .fieldFill = argb(0xFFFFFFFF),
    .fieldBorder = argb(0xFFE5E5E5),
    .fieldFocusBorder = argb(0xFF07C160),
    .fieldBorderWidth = 1,
    .fieldRadius = 6,

    .avatarRadius = 6,
    .avatarPlaceholderOpacity = 0.18,
    .avatarForeground = argb(0xFF06AD56),
    .avatarLetterScale = 0.45,
    .avatarIconScale = 0.6,
    .avatarLetterWeight = QFont::DemiBold,
};

// Colours used beside the base table.
inline constexpr QColor danger = argb(0xFFFA5151);  // error lines, destructive buttons
inline constexpr QColor mutedFill = argb(0xFFF7F7F7);
inline constexpr qreal disabledButtonOpacity = 0.4;  // of the accent colour
inline constexpr qreal disabledButtonTextOpacity = 0.7;

// Notices: a dark rounded strip near the bottom edge of the window.
inline constexpr QColor noticeBackground = argb(0xCC191919);
inline constexpr QColor noticeText = argb(0xFFFFFFFF);
inline constexpr int noticeTextSize = 14;
inline constexpr int noticeRadius = 8;
inline constexpr int noticePaddingH = 16;
inline constexpr int noticePaddingV = 10;
inline constexpr int noticeBottomMargin = 48;
inline constexpr int noticeMaxWidth = 420;

// Dialogs.
inline constexpr int dialogRadius = 8;
inline constexpr int dialogMinWidth = 320;
inline constexpr int dialogPadding = 24;

// Sheets: dialogs inside the window, a card over a dimmed backdrop.
inline constexpr QColor sheetScrim = argb(0x73000000);
inline constexpr QColor sheetShadow = argb(0x14000000);
inline constexpr int sheetShadowSpread = 10;  // width of the soft edge around the card
inline constexpr int sheetShadowStep = 2;     // its rings, and how far it falls below the card
inline constexpr int sheetMargin = 24;        // kept free between the card and the window edge
inline constexpr int sheetPadding = 20;
inline constexpr int sheetCornerInset = 12;  // top and right: the close button sits in the corner
inline constexpr int sheetHeaderSpacing = 12;
inline constexpr TextStyle sheetTitle = {16, QFont::DemiBold, argb(0xFF191919)};
inline constexpr int sheetCloseButton = 28;
inline constexpr int sheetCloseIcon = 12;
inline constexpr QColor sheetCloseColor = argb(0xFF888888);
inline constexpr QColor sheetCloseHover = argb(0x14000000);

// Thin scroll bars for every list and the timeline: no arrow buttons, a
// rounded handle on a clear track that widens and darkens under the pointer.
struct ScrollBarSizes {
    int width;        // of the whole bar, the track
    int handleInset;  // on each side of the handle while not hovered
    int minHandle;
    QColor handle;
    QColor handleHover;
};

inline constexpr ScrollBarSizes scrollBar{
    .width = 8,
    .handleInset = 1,
    .minHandle = 32,
    .handle = argb(0x40000000),
    .handleHover = argb(0x80000000),
};

// The sign-in flow: white pages with one centred column.
struct SessionSizes {
    int columnWidth;
    int splashLogo;
    int splashLogoRadius;
    int splashIcon;
    TextStyle splashTitle;
    TextStyle splashTagline;
    int loginLogo;
    int loginLogoRadius;
    int loginIcon;
    TextStyle loginTitle;
    TextStyle hint;
    TextStyle error;
    int pillButtonHeight;  // fully rounded ends
    int fieldHeight;
    int fieldIcon;
    int progressRing;
    int progressRingStroke;
    TextStyle onboardingTitle;
    int onboardingAvatarRadius;
    QColor onboardingAvatarFill;
    int onboardingPersonIcon;
    int onboardingCameraBadge;
    int onboardingCameraIcon;
    TextStyle onboardingCaption;
    int spacingSmall;
    int spacing;
    int spacingLarge;
};

inline constexpr SessionSizes session{
    .columnWidth = 340,
    .splashLogo = 88,
    .splashLogoRadius = 20,
    .splashIcon = 56,
    .splashTitle = {26, QFont::Bold, argb(0xFF191919)},
    .splashTagline = {13, QFont::Normal, argb(0xFF888888)},
    .loginLogo = 64,
    .loginLogoRadius = 14,
    .loginIcon = 40,
    .loginTitle = {24, QFont::Bold, argb(0xFF191919)},
    .hint = {13, QFont::Normal, argb(0xFF888888)},
    .error = {13, QFont::Normal, argb(0xFFFA5151)},
    .pillButtonHeight = 48,
    .fieldHeight = 44,
    .fieldIcon = 18,
    .progressRing = 20,
    .progressRingStroke = 2,
    .onboardingTitle = {24, QFont::DemiBold, argb(0xFF191919)},
    .onboardingAvatarRadius = 48,
    .onboardingAvatarFill = argb(0xFFF7F7F7),
    .onboardingPersonIcon = 44,
    .onboardingCameraBadge = 28,
    .onboardingCameraIcon = 16,
    .onboardingCaption = {12, QFont::Normal, argb(0xFFB2B2B2)},
    .spacingSmall = 8,
    .spacing = 16,
    .spacingLarge = 32,
};

// Every text style uses this family list: the first installed one wins,
// emoji fall back to the colour emoji font.
inline constexpr std::array<const char *, 3> kFontFamilies = {
    "Microsoft YaHei UI", "Noto Sans CJK SC", "Noto Color Emoji"};

inline QStringList fontFamilies() {
    QStringList out;
    for (const char *f : kFontFamilies) {
        out.append(QString::fromLatin1(f));
    }
    return out;
}

// The avatar colours, in order (see avatarColorFor).
inline constexpr const std::array<QColor, 8> &avatarPalette = kAvatarPalette;

// Web addresses inside message texts.
inline constexpr QColor linkColor = argb(0xFF576B95);

// Emoji are drawn with the colour emoji font itself, so that a CJK font that
// also has black-and-white emoji glyphs never wins.
inline constexpr const char *kEmojiFontFamily = "Noto Color Emoji";

// The emoji and sticker panel under the composer.
struct EmojiPanelSizes {
    int height;
    int desktopWidth;  // beside the desktop composer, at its left
    QColor background;
    QColor tabText;
    QColor tabSelected;
    TextStyle tabLabel;
    int tabIndicator;   // the line under the selected tab
    TextStyle caption;  // "最近使用", "全部表情"
    int padding;
    int emojiColumns;
    int emojiSize;
    int stickerColumns;
    int stickerGap;
    int stickerRadius;
    QColor stickerPlaceholder;  // while a sticker loads
    QColor stickerBroken;       // the broken-picture mark
    QColor addCellBackground;
    QColor addCellMark;  // the plus sign and the progress ring
    int addMarkSize;
    int ringStroke;
    QColor cellHover;
    QColor cellFocus;
    int backspaceSize;
};

inline constexpr EmojiPanelSizes emojiPanel{
    .height = 260,
    .desktopWidth = 420,
    .background = argb(0xFFF5F5F5),
    .tabText = argb(0xFF888888),
    .tabSelected = argb(0xFF07C160),
    .tabLabel = {14, QFont::Normal, argb(0xFF888888)},
    .tabIndicator = 2,
    .caption = {12, QFont::Normal, argb(0xFF888888)},
    .padding = 8,
    .emojiColumns = 8,
    .emojiSize = 24,
    .stickerColumns = 4,
    .stickerGap = 6,
    .stickerRadius = 4,
    .stickerPlaceholder = argb(0xFFE5E5E5),
    .stickerBroken = argb(0xFFB2B2B2),
    .addCellBackground = argb(0xFFFFFFFF),
    .addCellMark = argb(0xFFB2B2B2),
    .addMarkSize = 28,
    .ringStroke = 2,
    .cellHover = argb(0x14000000),
    .cellFocus = argb(0xFF07C160),
    .backspaceSize = 36,
};

// The desktop composer under the chat timeline.
struct ComposerSizes {
    int inputMinHeight;
    int inputMaxHeight;
    int toolbarIcon;
    int thumbnail;       // pasted pictures waiting to be sent
    int thumbnailClose;  // the small close mark on a thumbnail
    int mentionMaxHeight;
    int mentionRowHeight;
    int padding;
    QColor quoteBar;  // the green bar of the quote being answered
    QColor quoteBackground;
    QColor stripBackground;
    QColor toolActive;  // "表情" while the panel is open
    QColor brokenPicture;
    int cardPickerWidth;
    int cardPickerHeight;
    int forwardPickerWidth;
    int forwardPickerHeight;
    int pickerRowHeight;
    int pickerAvatar;
    QColor selectionBar;
    int sendButtonWidth;
    int sendButtonHeight;
};

inline constexpr ComposerSizes composer{
    .inputMinHeight = 80,
    .inputMaxHeight = 160,
    .toolbarIcon = 22,
    .thumbnail = 120,
    .thumbnailClose = 18,
    .mentionMaxHeight = 160,
    .mentionRowHeight = 32,
    .padding = 8,
    .quoteBar = argb(0xFF07C160),
    .quoteBackground = argb(0xFFF0F0F0),
    .stripBackground = argb(0xFFF7F7F7),
    .toolActive = argb(0xFF07C160),
    .brokenPicture = argb(0xFFB2B2B2),
    .cardPickerWidth = 300,
    .cardPickerHeight = 400,
    .forwardPickerWidth = 360,
    .forwardPickerHeight = 480,
    .pickerRowHeight = 48,
    .pickerAvatar = 32,
    .selectionBar = argb(0xFFF7F7F7),
    .sendButtonWidth = 72,
    .sendButtonHeight = 30,
};

// The bar that replaces the desktop input while a voice message is recorded.
struct VoiceBarSizes {
    int height;
    int dot;  // the red recording mark
    int meterWidth;
    int meterHeight;
    int meterBars;
    int meterGap;
    QColor recording;
    QColor meterOn;
    QColor meterOff;
    int tickMs;  // how often the running time is redrawn
};

inline constexpr VoiceBarSizes voiceBar{
    .height = 80,
    .dot = 10,
    .meterWidth = 160,
    .meterHeight = 22,
    .meterBars = 20,
    .meterGap = 2,
    .recording = argb(0xFFFA5151),
    .meterOn = argb(0xFF07C160),
    .meterOff = argb(0xFFE5E5E5),
    .tickMs = 200,
};

}  // namespace AppTheme

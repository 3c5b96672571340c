#pragma once

#include <QString>

// Whether a message text is made of emoji only, as shown larger in a bubble.
namespace EmojiText {

// The number of emoji in `text` when it holds emoji and white space only
// (a flag, a keycap, a skin tone or a joined family counting as one); 0 when
// anything else is in it, or nothing.
int emojiOnlyCount(const QString &text);

inline bool isEmojiOnly(const QString &text) {
    return emojiOnlyCount(text) > 0;
}

}  // namespace EmojiText

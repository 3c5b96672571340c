#include "utils/emoji_text.h"

#include <unicode/uchar.h>

#include <QList>

namespace EmojiText {

namespace {

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kEmojiStyle = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;
constexpr char32_t kTagFirst = 0xE0020;
constexpr char32_t kTagLast = 0xE007F;

bool has(char32_t c, UProperty p) {
    return u_hasBinaryProperty(UChar32(c), p) != 0;
}

bool keycapBase(char32_t c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

}  // namespace

int emojiOnlyCount(const QString &text) {
    const QList<uint> cps = text.toUcs4();
    int count = 0;
    bool inCluster = false;    // after a base that modifiers may follow
    bool joinPending = false;  // after a joiner: the next base belongs to this emoji
    bool textStyle = false;    // the base shows as text unless made emoji
    bool keycapPending = false;
    bool regionalOpen = false;  // one half of a flag seen

    const auto endCluster = [&] { return !(textStyle || keycapPending || regionalOpen); };

    for (const uint u : cps) {
        const auto c = char32_t(u);
        if (c == kEmojiStyle) {
            if (!inCluster && !keycapPending) {
                return 0;
            }
            textStyle = false;
            continue;
        }
        if (c == kKeycap) {
            if (!keycapPending) {
                return 0;
            }
            keycapPending = false;
            textStyle = false;
            ++count;
            inCluster = true;
            continue;
        }
        if (c == kZwj) {
            if (!inCluster || joinPending) {
                return 0;
            }
            joinPending = true;
            continue;
        }
        if (c >= kTagFirst && c <= kTagLast) {
            if (!inCluster) {
                return 0;
            }
            continue;
        }
        if (has(c, UCHAR_EMOJI_MODIFIER) && inCluster && !joinPending) {
            textStyle = false;
            continue;
        }
        if (has(c, UCHAR_REGIONAL_INDICATOR)) {
            if (joinPending || keycapPending) {
                return 0;
            }
            if (regionalOpen) {
                regionalOpen = false;
                inCluster = true;
                continue;
            }
            if (!endCluster()) {
                return 0;
            }
            regionalOpen = true;
            inCluster = false;
            ++count;
            continue;
        }
        if (QChar::isSpace(c)) {
            if (joinPending || !endCluster()) {
                return 0;
            }
            inCluster = false;
            continue;
        }
        if (keycapBase(c)) {
            if (joinPending || !endCluster()) {
                return 0;
            }
            keycapPending = true;
            inCluster = false;
            continue;
        }
        if (!has(c, UCHAR_EXTENDED_PICTOGRAPHIC) && !has(c, UCHAR_EMOJI_MODIFIER)) {
            return 0;
        }
        if (joinPending) {
            joinPending = false;
            textStyle = false;
            continue;
        }
        if (!endCluster()) {
            return 0;
        }
        ++count;
        inCluster = true;
        textStyle = !has(c, UCHAR_EMOJI_PRESENTATION);
    }
    return joinPending || !endCluster() ? 0 : count;
}

}  // namespace EmojiText

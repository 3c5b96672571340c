#include "utils/display_text.h"

#include <QList>

namespace DisplayText {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kWavingBlackFlag = 0x1F3F4;  // the base of subdivision flags
constexpr char32_t kTagFirst = 0xE0020;
constexpr char32_t kTagLast = 0xE007F;
constexpr char32_t kVariationSelector16 = 0xFE0F;

// Pictographs, symbols and what may end an emoji before a joiner (the
// emoji presentation selector, skin tones, which lie among the pictographs).
bool isEmojiPart(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF) ||
           (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           c == kVariationSelector16 || c == 0x00A9 || c == 0x00AE;
}

bool isTag(char32_t c) {
    return c >= kTagFirst && c <= kTagLast;
}

}  // namespace

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString withoutBidiControls(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (!isBidiControl(c)) {
            out.append(QString::fromUcs4(&c, 1));
        }
    }
    return out;
}

QString plain(const QString &text) {
    const QList<uint> cps = text.toUcs4();
    QString out;
    out.reserve(text.size());
    bool inFlag = false;  // after a flag base, tags spell the region
    for (qsizetype i = 0; i < cps.size(); ++i) {
        const auto c = char32_t(cps[i]);
        const QChar::Category cat = QChar::category(c);
        bool keep = cat != QChar::Other_Format && cat != QChar::Other_Control;
        if (c == kZeroWidthJoiner) {
            // Kept only inside an emoji sequence such as 👩‍💻.
            keep = i > 0 && i + 1 < cps.size() && isEmojiPart(char32_t(cps[i - 1])) &&
                   isEmojiPart(char32_t(cps[i + 1]));
        } else if (isTag(c)) {
            keep = inFlag;
        }
        inFlag = c == kWavingBlackFlag || (inFlag && isTag(c));
        if (keep) {
            out.append(QString::fromUcs4(&c, 1));
        }
    }
    return out;
}

}  // namespace DisplayText

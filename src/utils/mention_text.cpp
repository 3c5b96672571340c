#include "utils/mention_text.h"

namespace MentionText {

std::optional<Query> queryAt(const QString &text, int cursor) {
    if (cursor < 0 || cursor > text.size()) {
        return std::nullopt;
    }
    for (int i = cursor - 1; i >= 0; --i) {
        const QChar ch = text.at(i);
        if (ch.isSpace() || ch == QChar::ParagraphSeparator) {
            return std::nullopt;
        }
        if (ch == u'@') {
            return Query{i, text.mid(i + 1, cursor - i - 1).toLower()};
        }
    }
    return std::nullopt;
}

Inserted insert(const QString &text, int start, int cursor, const QString &nickname) {
    cursor = qBound(0, cursor, int(text.size()));
    if (start < 0 || start > cursor) {
        start = cursor;
    }
    const QString before = text.left(start) + QLatin1Char('@') + nickname + QLatin1Char(' ');
    return {before + text.mid(cursor), int(before.size())};
}

}  // namespace MentionText

#pragma once

#include <QList>
#include <QString>

// Where a typed search shows inside a text, for painting the match in the
// accent colour, and a one-line excerpt of a long message that starts near
// its first match.
class SearchHighlight {
public:
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range &) const = default;
    };

    // Each part of the query between spaces, found without regard to case; a
    // part not found as a whole (the text has punctuation inside it) is looked
    // for character by character. Sorted, not overlapping.
    static QList<Range> ranges(const QString &text, const QString &query);

    // The text on one line; when its first match lies further in than `lead`
    // characters, the start is cut to "…" and the last `lead` characters
    // before the match. `ranges` (optional) receives the matches in the excerpt.
    static QString excerpt(const QString &text, const QString &query, int lead,
                           QList<Range> *ranges = nullptr);
};

#pragma once

#include <QString>
#include <optional>

// The "@name" being typed in a composer and what choosing a member makes of
// the text. Free of widgets so that the cursor rules can be checked alone.
namespace MentionText {

struct Query {
    int start = -1;  // where the "@" stands
    QString text;    // what follows it up to the cursor, lower-cased
    bool operator==(const Query &) const = default;
};

// The "@" before `cursor` that no space or line break separates from it.
std::optional<Query> queryAt(const QString &text, int cursor);

struct Inserted {
    QString text;
    int cursor = 0;
    bool operator==(const Inserted &) const = default;
};

// Replaces "@query" from `start` to `cursor` with "@nickname " and puts the
// cursor after the space; without a start it goes in at the cursor.
Inserted insert(const QString &text, int start, int cursor, const QString &nickname);

}  // namespace MentionText

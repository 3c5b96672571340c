#pragma once

// How message text is cut into search terms. Chinese (and Japanese, Korean,
// Thai) has no spaces between words, so every such character is a term of its
// own, and a query of any length is a phrase of adjacent terms: one or two
// characters are found as surely as long ones. Runs of letters and digits in
// other scripts are one lower-cased term each (word-prefix search); emoji are
// a term each; spaces and punctuation separate terms and are never part of one.
//
// The same cutting serves the index (registered on a connection as the FTS5
// tokenizer "tovi_cjk") and the queries, so both always agree.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct sqlite3;

class SearchTokenizer {
public:
    static constexpr const char *kName = "tovi_cjk";

    struct Token {
        QByteArray text;  // UTF-8, lower-cased
        int start = 0;    // byte offsets in the input
        int end = 0;
        bool word = false;  // a run of letters or digits (may be a prefix)
    };

    // Calls `emit` for each term of the UTF-8 text, in order; stops early and
    // returns false when `emit` does.
    static bool tokenize(const char *utf8, int size,
                         const std::function<bool(const Token &)> &emit);
    static QList<Token> tokens(const QString &text);

    // Makes "tovi_cjk" known to the connection's FTS5. False when the SQLite
    // library has no FTS5.
    static bool registerOn(sqlite3 *db);
};

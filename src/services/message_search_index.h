#pragma once

// The full-text index of the cached messages, in the cache file itself: an
// FTS5 table without a copy of the text ("message_fts", terms cut by
// SearchTokenizer) whose rows are the messages table's rowids. Triggers on the
// messages table keep it in step with every write, whoever makes it: a new or
// edited message is indexed, a recalled, deleted or removed one leaves it.
// Only text messages, and pictures and files by their file names (a picture
// picked from disk carries its name, a pasted one or a sticker none), that are
// neither recalled nor deleted are in it.
//
// A cache that existed before the index is indexed afterwards, a slice at a
// time (buildStep), oldest rowid first; "message_fts_pending" holds the rowid
// range still to do, the triggers leave rows of that range alone, and searches
// scan the messages table instead until the range is done. FTS5 would merge
// its segments at the end of whichever slice fills a level, a merge as long as
// the index written so far: automatic merges are off while the build runs,
// and once the last row is in, the range stays, empty, while bounded merge
// steps of their own follow; the one that finds nothing left to merge turns
// them back on and ends the build. All of it is in the file, so a build
// stopped anywhere goes on where it was after a restart.
//
// Rowids of the messages table are stable because the cache is never vacuumed.

#include <QList>
#include <QString>

struct sqlite3;

struct MessageHit {
    QString id;
    QString conversationId;
    QString kind;
    QString content;
    QString fromUser;
    qint64 createdAt = 0;
};

// The matches of one conversation: how many, and the newest of them.
struct MessageHitGroup {
    QString conversationId;
    int count = 0;
    MessageHit newest;
};

class MessageSearchIndex {
public:
    // Tables, triggers and the pending range for what is already cached. Run
    // inside the schema transaction, after SearchTokenizer::registerOn.
    static bool install(sqlite3 *db);
    // Emptying the whole cache (signing out): called around the DELETE of
    // every message, in its transaction, so that the index is emptied at once
    // instead of row by row. Both are no-ops without an index.
    static bool beginClearAll(sqlite3 *db);
    static bool endClearAll(sqlite3 *db);
    // Whether the build has work left: rows to index or segments to merge.
    static bool building(sqlite3 *db);
    // Whether part of the cache is still waiting to be indexed (searches scan).
    static bool rowsPending(sqlite3 *db);
    enum class BuildStep { Failed, Finished, Indexed, Merged };
    // One transaction of the build: up to `rows` rowids of the pending range
    // indexed, or, after the last one, up to `mergePages` pages of segments
    // merged.
    static BuildStep buildStep(sqlite3 *db, int rows, int mergePages);

    // The FTS5 query for text the user typed: every term quoted, so nothing
    // typed is query syntax; the parts between spaces must all match, each as
    // a phrase, its last word as a prefix. Empty when the text has no term.
    static QString matchExpression(const QString &query);

    // Per conversation, newest match first, at most `limit` conversations.
    static QList<MessageHitGroup> search(sqlite3 *db, const QString &query, int limit);
    // The matches in one conversation, newest first.
    static QList<MessageHit> searchConversation(sqlite3 *db, const QString &conversationId,
                                                const QString &query, int limit);
};

#include "services/message_search_index.h"

#include "services/search_tokenizer.h"

#include <sqlite3.h>
#include <QDebug>
#include <algorithm>

namespace {

// What is searchable; the same test in the triggers, the build and the scan.
#define TOVI_SEARCHABLE(r)                                                                     \
    r ".deleted = 0 AND " r ".recalled = 0 AND " r ".kind IN ('text', 'file', 'image') AND " r \
      ".content IS NOT NULL AND " r ".content <> ''"
#define TOVI_NOT_PENDING(rowid)                                                           \
    "NOT EXISTS (SELECT 1 FROM message_fts_pending p WHERE " rowid " > p.done AND " rowid \
    " <= p.last)"

constexpr const char *kInstall[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS message_fts USING fts5(body, content='', "
    "columnsize=0, tokenize='tovi_cjk')",
    "CREATE TABLE IF NOT EXISTS message_fts_pending (done INTEGER NOT NULL, last INTEGER NOT "
    "NULL)",
    // What is cached already waits for the build.
    "INSERT INTO message_fts_pending (done, last) "
    "SELECT 0, rowid FROM messages ORDER BY rowid DESC LIMIT 1",
    // Merges wait for the last row (see the header): none automatic, and
    // the forced one, for too many segments on a level, only far beyond what
    // a build makes (a segment per slice; FTS5 holds 2000 in all).
    "INSERT INTO message_fts (message_fts, rank) SELECT 'automerge', 0 "
    "WHERE EXISTS (SELECT 1 FROM message_fts_pending)",
    "INSERT INTO message_fts (message_fts, rank) SELECT 'crisismerge', 1000 "
    "WHERE EXISTS (SELECT 1 FROM message_fts_pending)",
};
// FTS5's own defaults, back when the build is over.
constexpr const char *kMergeDefaults =
    "INSERT INTO message_fts (message_fts, rank) VALUES ('automerge', 4); "
    "INSERT INTO message_fts (message_fts, rank) VALUES ('crisismerge', 16)";
constexpr const char *kTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS message_fts_insert AFTER INSERT ON messages "
    "WHEN " TOVI_SEARCHABLE("new") " AND " TOVI_NOT_PENDING("new.rowid") " BEGIN "
    "INSERT INTO message_fts (rowid, body) VALUES (new.rowid, new.content); END",
    "CREATE TRIGGER IF NOT EXISTS message_fts_delete AFTER DELETE ON messages "
    "WHEN " TOVI_SEARCHABLE("old") " AND " TOVI_NOT_PENDING("old.rowid") " BEGIN "
    "INSERT INTO message_fts (message_fts, rowid, body) VALUES ('delete', old.rowid, "
    "old.content); END",
    "CREATE TRIGGER IF NOT EXISTS message_fts_update AFTER UPDATE OF kind, content, recalled, "
    "deleted ON messages "
    "WHEN (old.kind IS NOT new.kind OR old.content IS NOT new.content OR "
    "old.recalled IS NOT new.recalled OR old.deleted IS NOT new.deleted) "
    "AND " TOVI_NOT_PENDING("old.rowid") " BEGIN "
    "INSERT INTO message_fts (message_fts, rowid, body) SELECT 'delete', old.rowid, "
    "old.content WHERE " TOVI_SEARCHABLE("old") "; "
    "INSERT INTO message_fts (rowid, body) SELECT new.rowid, new.content WHERE " TOVI_SEARCHABLE(
        "new") "; END",
};

constexpr const char *kBuildSlice =
    "INSERT INTO message_fts (rowid, body) SELECT m.rowid, m.content FROM messages m "
    "WHERE m.rowid > ?1 AND m.rowid <= ?2 AND " TOVI_SEARCHABLE("m");

// Matches per conversation carry only what the grouping needs (the newest
// match's rowid comes with MAX); its text is read afterwards, for the few
// groups shown. The triggers keep only searchable rows in the index.
constexpr const char *kGroupsIndexed =
    "SELECT m.conversation_id, COUNT(*), MAX(m.created_at), m.rowid "
    "FROM message_fts JOIN messages m ON m.rowid = message_fts.rowid "
    "WHERE message_fts MATCH ?1 AND m.deleted = 0 AND m.recalled = 0 "
    "AND m.conversation_id <> '' "
    "GROUP BY m.conversation_id ORDER BY 3 DESC LIMIT ?2";
constexpr const char *kGroupsScan =
    "SELECT m.conversation_id, COUNT(*), MAX(m.created_at), m.rowid "
    "FROM messages m WHERE " TOVI_SEARCHABLE("m") " AND m.conversation_id <> '' "
    "AND instr(lower(m.content), ?1) > 0 "
    "GROUP BY m.conversation_id ORDER BY 3 DESC LIMIT ?2";
constexpr const char *kHitByRowid =
    "SELECT conversation_id, created_at, id, kind, content, from_user FROM messages "
    "WHERE rowid = ?1";
constexpr const char *kChatIndexed =
    "SELECT m.conversation_id, m.created_at, m.id, m.kind, m.content, m.from_user "
    "FROM message_fts JOIN messages m ON m.rowid = message_fts.rowid "
    "WHERE message_fts MATCH ?1 AND m.conversation_id = ?3 AND " TOVI_SEARCHABLE("m") " "
    "ORDER BY m.created_at DESC LIMIT ?2";
constexpr const char *kChatScan =
    "SELECT m.conversation_id, m.created_at, m.id, m.kind, m.content, m.from_user "
    "FROM messages m WHERE m.conversation_id = ?3 AND " TOVI_SEARCHABLE("m") " "
    "AND instr(lower(m.content), ?1) > 0 ORDER BY m.created_at DESC LIMIT ?2";

void logSearch(const char *what, sqlite3 *db) {
    qWarning().noquote().nospace() << "[search] " << what << ": " << sqlite3_errmsg(db);
}

QString text(sqlite3_stmt *st, int i) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

bool exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok) {
        qWarning().noquote().nospace() << "[search] " << (err ? err : "?");
    }
    sqlite3_free(err);
    return ok;
}

// A statement finalized when it goes out of scope.
class Query {
public:
    Query(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
            logSearch("prepare", db);
            st_ = nullptr;
        }
    }
    ~Query() { sqlite3_finalize(st_); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    sqlite3_stmt *get() const { return st_; }
    void bind(int i, const QString &s) {
        const QByteArray utf8 = s.toUtf8();
        sqlite3_bind_text(st_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt *st_ = nullptr;
};

MessageHit hitFrom(sqlite3_stmt *st, int conv, int time, int first) {
    MessageHit h;
    h.conversationId = text(st, conv);
    h.createdAt = sqlite3_column_int64(st, time);
    h.id = text(st, first);
    h.kind = text(st, first + 1);
    h.content = text(st, first + 2);
    h.fromUser = text(st, first + 3);
    return h;
}

// Binds the query: the index expression, or the literal text for a scan.
bool bindQuery(sqlite3 *db, Query &q, const QString &match, const QString &query) {
    if (!q.get()) {
        return false;
    }
    if (!match.isEmpty() && !MessageSearchIndex::rowsPending(db)) {
        q.bind(1, match);
    } else {
        q.bind(1, query.trimmed().toLower());
    }
    return true;
}

bool useIndex(sqlite3 *db, const QString &match) {
    return !match.isEmpty() && !MessageSearchIndex::rowsPending(db);
}

bool installed(sqlite3 *db) {
    Query probe(db, "SELECT 1 FROM sqlite_master WHERE name = 'message_fts'");
    return probe.get() && sqlite3_step(probe.get()) == SQLITE_ROW;
}

}  // namespace

bool MessageSearchIndex::install(sqlite3 *db) {
    if (installed(db)) {
        return true;
    }
    for (const char *sql : kInstall) {
        if (!exec(db, sql)) {
            return false;
        }
    }
    for (const char *sql : kTriggers) {
        if (!exec(db, sql)) {
            return false;
        }
    }
    return true;
}

bool MessageSearchIndex::beginClearAll(sqlite3 *db) {
    if (!installed(db)) {
        return true;
    }
    // Without the triggers the DELETE empties the table at once, instead of
    // taking every message out of the index one by one; the index is emptied
    // in one step, and nothing is left waiting for the build.
    // A build stopped halfway held the merges back; they come back too.
    return exec(db, "INSERT INTO message_fts (message_fts) VALUES ('delete-all')") &&
           exec(db, kMergeDefaults) &&
           exec(db,
                "DROP TRIGGER IF EXISTS message_fts_insert; "
                "DROP TRIGGER IF EXISTS message_fts_update; "
                "DROP TRIGGER IF EXISTS message_fts_delete; "
                "DELETE FROM message_fts_pending");
}

bool MessageSearchIndex::endClearAll(sqlite3 *db) {
    if (!installed(db)) {
        return true;
    }
    for (const char *sql : kTriggers) {
        if (!exec(db, sql)) {
            return false;
        }
    }
    return true;
}

bool MessageSearchIndex::building(sqlite3 *db) {
    Query q(db, "SELECT 1 FROM message_fts_pending LIMIT 1");
    return q.get() && sqlite3_step(q.get()) == SQLITE_ROW;
}

bool MessageSearchIndex::rowsPending(sqlite3 *db) {
    Query q(db, "SELECT 1 FROM message_fts_pending WHERE done < last LIMIT 1");
    return q.get() && sqlite3_step(q.get()) == SQLITE_ROW;
}

namespace {

bool indexRows(sqlite3 *db, qint64 done, qint64 upTo, qint64 last) {
    {
        Query slice(db, kBuildSlice);
        if (!slice.get()) {
            return false;
        }
        sqlite3_bind_int64(slice.get(), 1, done);
        sqlite3_bind_int64(slice.get(), 2, upTo);
        if (sqlite3_step(slice.get()) != SQLITE_DONE) {
            logSearch("build", db);
            return false;
        }
    }
    // Past the last row the range stays, empty, while the segments are merged.
    Query mark(db, "UPDATE message_fts_pending SET done = ?2 WHERE done = ?1");
    if (!mark.get()) {
        return false;
    }
    sqlite3_bind_int64(mark.get(), 1, done);
    sqlite3_bind_int64(mark.get(), 2, std::min(upTo, last));
    return sqlite3_step(mark.get()) == SQLITE_DONE;
}

// Merges up to `pages` pages of segments (levels of at least four, FTS5's
// usermerge, and a merge already begun); `merged` says whether there was any
// work left. Without any, the merges are FTS5's own again and the build ends.
bool mergeSegments(sqlite3 *db, int pages, bool *merged) {
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    Query merge(db, "INSERT INTO message_fts (message_fts, rank) VALUES ('merge', ?1)");
    if (!merge.get()) {
        return false;
    }
    sqlite3_bind_int(merge.get(), 1, pages);
    if (sqlite3_step(merge.get()) != SQLITE_DONE) {
        logSearch("merge", db);
        return false;
    }
    // The command itself counts as one change; a merge makes more.
    *merged = sqlite3_total_changes64(db) - before >= 2;
    if (*merged) {
        return true;
    }
    return exec(db, kMergeDefaults) && exec(db, "DELETE FROM message_fts_pending");
}

}  // namespace

MessageSearchIndex::BuildStep MessageSearchIndex::buildStep(sqlite3 *db, int rows, int mergePages) {
    qint64 done = 0;
    qint64 last = 0;
    {
        Query q(db, "SELECT done, last FROM message_fts_pending ORDER BY done LIMIT 1");
        if (!q.get()) {
            return BuildStep::Failed;
        }
        if (sqlite3_step(q.get()) != SQLITE_ROW) {
            return BuildStep::Finished;
        }
        done = sqlite3_column_int64(q.get(), 0);
        last = sqlite3_column_int64(q.get(), 1);
    }
    if (!exec(db, "SAVEPOINT message_fts_build")) {
        return BuildStep::Failed;
    }
    bool merged = true;
    const bool merging = done >= last;
    const bool ok = merging ? mergeSegments(db, mergePages, &merged)
                            : indexRows(db, done, std::min(last, done + rows), last);
    if (!ok) {
        exec(db, "ROLLBACK TO message_fts_build");
        exec(db, "RELEASE message_fts_build");
        return BuildStep::Failed;
    }
    if (!exec(db, "RELEASE message_fts_build")) {
        return BuildStep::Failed;
    }
    if (!merging) {
        return BuildStep::Indexed;
    }
    return merged ? BuildStep::Merged : BuildStep::Finished;
}

QString MessageSearchIndex::matchExpression(const QString &query) {
    QStringList phrases;
    for (const QString &part : query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QList<SearchTokenizer::Token> tokens = SearchTokenizer::tokens(part);
        if (tokens.isEmpty()) {
            continue;
        }
        QStringList terms;
        for (const SearchTokenizer::Token &t : tokens) {
            // Terms never hold a quote; doubled all the same, as FTS5 quoting wants.
            terms << QString::fromUtf8(t.text).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        }
        QString phrase = QLatin1Char('"') + terms.join(QLatin1Char(' ')) + QLatin1Char('"');
        if (tokens.last().word) {
            phrase += QLatin1Char('*');
        }
        phrases << phrase;
    }
    return phrases.join(QLatin1Char(' '));
}

QList<MessageHitGroup> MessageSearchIndex::search(sqlite3 *db, const QString &query, int limit) {
    QList<MessageHitGroup> out;
    if (query.trimmed().isEmpty()) {
        return out;
    }
    const QString match = matchExpression(query);
    Query q(db, useIndex(db, match) ? kGroupsIndexed : kGroupsScan);
    if (!bindQuery(db, q, match, query)) {
        return out;
    }
    sqlite3_bind_int(q.get(), 2, limit);
    QList<qint64> newest;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        MessageHitGroup g;
        g.conversationId = text(q.get(), 0);
        g.count = sqlite3_column_int(q.get(), 1);
        newest.append(sqlite3_column_int64(q.get(), 3));
        out.append(std::move(g));
    }
    if (rc != SQLITE_DONE) {
        logSearch("search", db);
        return {};
    }
    Query hit(db, kHitByRowid);
    if (!hit.get()) {
        return {};
    }
    for (int i = 0; i < out.size(); ++i) {
        sqlite3_reset(hit.get());
        sqlite3_bind_int64(hit.get(), 1, newest.at(i));
        if (sqlite3_step(hit.get()) != SQLITE_ROW) {
            logSearch("search", db);
            return {};
        }
        out[i].newest = hitFrom(hit.get(), 0, 1, 2);
    }
    return out;
}

QList<MessageHit> MessageSearchIndex::searchConversation(sqlite3 *db, const QString &conversationId,
                                                         const QString &query, int limit) {
    QList<MessageHit> out;
    if (query.trimmed().isEmpty()) {
        return out;
    }
    const QString match = matchExpression(query);
    Query q(db, useIndex(db, match) ? kChatIndexed : kChatScan);
    if (!bindQuery(db, q, match, query)) {
        return out;
    }
    sqlite3_bind_int(q.get(), 2, limit);
    q.bind(3, conversationId);
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        out.append(hitFrom(q.get(), 0, 1, 2));
    }
    if (rc != SQLITE_DONE) {
        logSearch("searchConversation", db);
        out.clear();
    }
    return out;
}

// LocalDB's full-text search, kept apart from the cache's reads and writes:
// the index follows those through triggers, so they need no hooks.

#include "services/local_db.h"

#include <sqlite3.h>

namespace {

QString textAt(sqlite3_stmt *st, int i) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, i)) : QString();
}

}  // namespace

QList<MessageHitGroup> LocalDB::searchMessages(const QString &query, int limit) {
    sqlite3 *db = _db();
    return db ? MessageSearchIndex::search(db, query, limit) : QList<MessageHitGroup>{};
}

QList<MessageHit> LocalDB::searchConversation(const QString &conversationId, const QString &query,
                                              int limit) {
    sqlite3 *db = _db();
    return db ? MessageSearchIndex::searchConversation(db, conversationId, query, limit)
              : QList<MessageHit>{};
}

bool LocalDB::searchIndexBuilding() {
    sqlite3 *db = _db();
    return db && MessageSearchIndex::building(db);
}

MessageSearchIndex::BuildStep LocalDB::buildSearchIndex(int rows, int mergePages) {
    sqlite3 *db = _db();
    return db ? MessageSearchIndex::buildStep(db, rows, mergePages)
              : MessageSearchIndex::BuildStep::Failed;
}

void LocalDB::setAutoCheckpoint(bool on) {
    m_autoCheckpoint = on;
    if (m_db) {
        sqlite3_wal_autocheckpoint(m_db, on ? kAutoCheckpointPages : 0);
    }
}

QList<LocalDB::UnkeyedParties> LocalDB::unkeyedMessageParties() {
    QList<UnkeyedParties> out;
    sqlite3 *db = _db();
    sqlite3_stmt *st = nullptr;
    if (!db || sqlite3_prepare_v2(db,
                                  "SELECT DISTINCT COALESCE(group_id, ''), from_user, "
                                  "COALESCE(to_user, '') FROM messages WHERE conversation_id = ''",
                                  -1, &st, nullptr) != SQLITE_OK) {
        _logError("unkeyedMessageParties");
        return out;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out.append({textAt(st, 0), textAt(st, 1), textAt(st, 2)});
    }
    if (rc != SQLITE_DONE) {
        _logError("unkeyedMessageParties");
        out.clear();
    }
    sqlite3_finalize(st);
    return out;
}

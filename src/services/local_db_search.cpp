// LocalDB's full-text search, kept apart from the cache's reads and writes:
// the index follows those through triggers, so they need no hooks.

#include "services/local_db.h"

QList<MessageHitGroup> LocalDB::searchMessages(const QString &query, int limit) {
    sqlite3 *db = _db();
    return db ? MessageSearchIndex::search(db, query, limit) : QList<MessageHitGroup>{};
}

QList<MessageHit> LocalDB::searchConversation(const QString &conversationId,
                                              const QString &query, int limit) {
    sqlite3 *db = _db();
    return db ? MessageSearchIndex::searchConversation(db, conversationId, query, limit)
              : QList<MessageHit>{};
}

bool LocalDB::searchIndexBuilding() {
    sqlite3 *db = _db();
    return db && MessageSearchIndex::building(db);
}

int LocalDB::buildSearchIndex(int rows) {
    sqlite3 *db = _db();
    if (!db) {
        return kFailed;
    }
    const int covered = MessageSearchIndex::buildStep(db, rows);
    return covered < 0 ? kFailed : covered;
}

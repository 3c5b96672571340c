// The conversation list read ahead at start-up, while the window is made and
// the server checks the session: the first list then paints from these rows.

#include "services/local_db.h"

#include <sqlite3.h>
#include <QFile>
#include <QtConcurrent>

namespace {

// Rows of the file at `path` as it is, or none when it cannot be read that
// way (missing, damaged, another schema): the cache then opens as usual.
std::optional<QList<ConversationItem::Row>> readAhead(
    const QByteArray &path, const char *sql,
    bool (*read)(sqlite3_stmt *, QList<ConversationItem::Row> *)) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    std::optional<QList<ConversationItem::Row>> rows;
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        version = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    st = nullptr;
    // An older file is upgraded when it opens; its rows are read after that.
    if (version == LocalDB::kSchemaVersion &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        QList<ConversationItem::Row> out;
        if (read(st, &out)) {
            rows = std::move(out);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return rows;
}

}  // namespace

void LocalDB::prefetchConversations() {
    if (m_db || m_prefetch) {
        return;
    }
    m_prefetchPath = databasePath();
    if (!QFile::exists(m_prefetchPath)) {
        return;
    }
    m_prefetch = QtConcurrent::run(&readAhead, QFile::encodeName(m_prefetchPath),
                                   _statementText(ListConversations), &LocalDB::_readConversations);
}

std::optional<QList<ConversationItem::Row>> LocalDB::_takePrefetch() {
    if (!m_prefetch) {
        return std::nullopt;
    }
    QFuture<std::optional<QList<ConversationItem::Row>>> pending = std::move(*m_prefetch);
    m_prefetch.reset();
    // Begun before anything here could write to the file; it has usually
    // finished by now.
    pending.waitForFinished();
    // Once the cache is open, this process may have changed the list since.
    if (m_db || databasePath() != m_prefetchPath) {
        return std::nullopt;
    }
    return pending.result();
}

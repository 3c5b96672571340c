#include "services/local_db.h"

#include "platform/app_paths.h"
#include "services/message_search_index.h"
#include "services/search_tokenizer.h"

#include <sqlite3.h>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// Column lists in one place so that every statement binds and reads in the
// same order as the row structs.
#define TOVI_MESSAGE_COLUMNS                                                            \
    "id, client_msg_id, conversation_id, from_user, to_user, group_id, kind, content, " \
    "media_url, meta, status, created_at, recalled, deleted, read_by_peer, read_count"
#define TOVI_CONVERSATION_COLUMNS                                                             \
    "id, kind, peer_id, group_id, name, avatar, last_message, last_time, sort_time, unread, " \
    "pinned, muted, draft, cleared_at, last_sender_id, last_read_by_peer, last_message_id, "  \
    "updated_at"

constexpr const char *kCreateMessages =
    "CREATE TABLE IF NOT EXISTS messages ("
    "id TEXT PRIMARY KEY, client_msg_id TEXT, conversation_id TEXT NOT NULL, "
    "from_user TEXT NOT NULL, to_user TEXT, group_id TEXT, kind TEXT NOT NULL, content TEXT, "
    "media_url TEXT, meta TEXT, status INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, "
    "recalled INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, "
    "read_by_peer INTEGER NOT NULL DEFAULT 0, read_count INTEGER NOT NULL DEFAULT 0)";
constexpr const char *kCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_msg_conv_time ON messages(conversation_id, created_at)";
constexpr const char *kCreateConversations =
    "CREATE TABLE IF NOT EXISTS conversations ("
    "id TEXT PRIMARY KEY, kind TEXT NOT NULL, peer_id TEXT, group_id TEXT, name TEXT, "
    "avatar TEXT, last_message TEXT, last_time INTEGER, sort_time INTEGER, "
    "unread INTEGER DEFAULT 0, pinned INTEGER DEFAULT 0, muted INTEGER DEFAULT 0, draft TEXT, "
    "cleared_at INTEGER, last_sender_id TEXT, last_read_by_peer INTEGER, last_message_id TEXT, "
    "updated_at INTEGER)";
constexpr const char *kCreateKv = "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT)";
// Messages typed but not yet accepted by the server, in the order they were
// typed. Not part of the cache proper: signing out and clearing the chat
// caches leave it alone, so nothing typed is lost.
constexpr const char *kCreateOutbox =
    "CREATE TABLE IF NOT EXISTS outbox (client_msg_id TEXT PRIMARY KEY, owner TEXT NOT NULL, "
    "conversation_id TEXT NOT NULL, seq INTEGER NOT NULL, state INTEGER NOT NULL, "
    "body TEXT NOT NULL)";

// Upgrade steps by the version that introduced them; each statement may fail
// on its own (a column already there) without stopping the others.
struct UpgradeStep {
    int version;
    const char *sql;
};
constexpr UpgradeStep kUpgradeSteps[] = {
    {2, "ALTER TABLE messages ADD COLUMN read_by_peer INTEGER NOT NULL DEFAULT 0"},
    {3, "ALTER TABLE messages ADD COLUMN read_count INTEGER NOT NULL DEFAULT 0"},
    {4, "ALTER TABLE conversations ADD COLUMN last_sender_id TEXT"},
    {4, "ALTER TABLE conversations ADD COLUMN last_read_by_peer INTEGER"},
    {4, "ALTER TABLE conversations ADD COLUMN last_message_id TEXT"},
    {5, "ALTER TABLE conversations ADD COLUMN sort_time INTEGER"},
    // Older rows have no ordering time; the next refresh refills the list.
    {5, "DELETE FROM conversations"},
};

// Indexed by LocalDB::Stmt.
constexpr const char *kStatements[] = {
    // UpsertMessage
    "INSERT INTO messages (" TOVI_MESSAGE_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) "
    "ON CONFLICT(id) DO UPDATE SET client_msg_id = excluded.client_msg_id, "
    "conversation_id = excluded.conversation_id, from_user = excluded.from_user, "
    "to_user = excluded.to_user, group_id = excluded.group_id, kind = excluded.kind, "
    "content = excluded.content, media_url = excluded.media_url, meta = excluded.meta, "
    "status = excluded.status, created_at = excluded.created_at, "
    "recalled = MAX(recalled, excluded.recalled), deleted = MAX(deleted, excluded.deleted), "
    "read_by_peer = MAX(read_by_peer, excluded.read_by_peer), "
    "read_count = MAX(read_count, excluded.read_count)",
    // UpsertConversation
    "INSERT OR REPLACE INTO conversations (" TOVI_CONVERSATION_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
    // ListConversations
    "SELECT " TOVI_CONVERSATION_COLUMNS
    " FROM conversations ORDER BY pinned DESC, sort_time DESC NULLS LAST, id ASC",
    // MessagesForConversation
    "SELECT " TOVI_MESSAGE_COLUMNS
    " FROM messages WHERE conversation_id = ?1 AND deleted = 0 ORDER BY created_at DESC LIMIT ?2",
    // DeletedIds
    "SELECT id FROM messages WHERE conversation_id = ?1 AND deleted = 1",
    // IsDeleted
    "SELECT 1 FROM messages WHERE id = ?1 AND deleted = 1",
    // MessagesAfter: whole milliseconds, so that the next call after the
    // newest of these misses none of the same moment
    "SELECT " TOVI_MESSAGE_COLUMNS
    " FROM messages WHERE conversation_id = ?1 AND deleted = 0 AND created_at > ?2"
    " AND created_at <= COALESCE((SELECT created_at FROM messages WHERE conversation_id = ?1"
    " AND deleted = 0 AND created_at > ?2 ORDER BY created_at ASC LIMIT 1 OFFSET ?3 - 1),"
    " 9223372036854775807) ORDER BY created_at ASC, id ASC",
    // CountReader
    "UPDATE messages SET read_count = read_count + 1 WHERE id = ?1",
    // MarkReadByPeer
    "UPDATE messages SET read_by_peer = 1 WHERE id = ?1",
    // MarkRecalled
    "UPDATE messages SET recalled = 1 WHERE id = ?1",
    // MarkDeleted
    "UPDATE messages SET deleted = 1 WHERE id = ?1",
    // InsertTombstone
    "INSERT OR IGNORE INTO messages (" TOVI_MESSAGE_COLUMNS
    ") VALUES (?1, NULL, ?2, '', NULL, NULL, 'text', NULL, NULL, NULL, 1, 0, 0, 1, 0, 0)",
    // RepairByGroup
    "UPDATE messages SET conversation_id = ?1 "
    "WHERE (conversation_id IS NULL OR conversation_id = '') AND group_id = ?2",
    // RepairByPeer
    "UPDATE messages SET conversation_id = ?1 "
    "WHERE (conversation_id IS NULL OR conversation_id = '') AND (from_user = ?2 OR to_user = ?2)",
    // ClearMessages
    "DELETE FROM messages WHERE conversation_id = ?1",
    // ClearAllMessages
    "DELETE FROM messages",
    // ClearAllConversations
    "DELETE FROM conversations",
    // DeleteConversation
    "DELETE FROM conversations WHERE id = ?1",
    // DeleteConversationByGroup
    "DELETE FROM conversations WHERE group_id = ?1",
    // PutOutbox: a new entry goes last; an existing one keeps its place.
    "INSERT INTO outbox (client_msg_id, owner, conversation_id, seq, state, body) "
    "VALUES (?1, ?2, ?3, (SELECT COALESCE(MAX(seq), 0) + 1 FROM outbox), ?4, ?5) "
    "ON CONFLICT(client_msg_id) DO UPDATE SET state = excluded.state, body = excluded.body",
    // OutboxForOwner
    "SELECT client_msg_id, owner, conversation_id, seq, state, body FROM outbox "
    "WHERE owner = ?1 ORDER BY seq ASC",
    // SetOutboxState
    "UPDATE outbox SET state = ?2 WHERE client_msg_id = ?1",
    // RemoveOutbox
    "DELETE FROM outbox WHERE client_msg_id = ?1",
    // Begin, Commit, Rollback
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};
static_assert(std::size(kStatements) == 26);

const char16_t kEmpty[] = u"";

// Text binds go in as UTF-16; SQLite converts them to the file's UTF-8 while
// binding, so the QString need not outlive the call.
void bindText(sqlite3_stmt *st, int i, const QString &s) {
    const void *data =
        s.isEmpty() ? static_cast<const void *>(kEmpty) : static_cast<const void *>(s.utf16());
    sqlite3_bind_text16(st, i, data, static_cast<int>(s.size() * 2), SQLITE_STATIC);
}

void bindText(sqlite3_stmt *st, int i, const std::optional<QString> &s) {
    if (s) {
        bindText(st, i, *s);
    } else {
        sqlite3_bind_null(st, i);
    }
}

template <typename T>
void bindInt(sqlite3_stmt *st, int i, const std::optional<T> &v) {
    if (v) {
        sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(*v));
    } else {
        sqlite3_bind_null(st, i);
    }
}

void bindInt(sqlite3_stmt *st, int i, qint64 v) {
    sqlite3_bind_int64(st, i, v);
}

QString columnText(sqlite3_stmt *st, int i) {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    if (!p) {
        return {};
    }
    return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
}

std::optional<QString> columnOptText(sqlite3_stmt *st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    return columnText(st, i);
}

std::optional<qint64> columnOptInt(sqlite3_stmt *st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(st, i);
}

qint64 columnInt(sqlite3_stmt *st, int i, qint64 fallback) {
    return columnOptInt(st, i).value_or(fallback);
}

std::optional<int> columnOptFlag(sqlite3_stmt *st, int i) {
    if (auto v = columnOptInt(st, i)) {
        return static_cast<int>(*v);
    }
    return std::nullopt;
}

// Resets a cached statement when it goes out of use, so that no read
// transaction stays open between calls (it would hold back WAL checkpoints).
class InUse {
public:
    explicit InUse(sqlite3_stmt *st) : m_st(st) {}
    ~InUse() {
        if (m_st) {
            sqlite3_reset(m_st);
        }
    }
    InUse(const InUse &) = delete;
    InUse &operator=(const InUse &) = delete;

private:
    sqlite3_stmt *m_st;
};

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void logDb(const QString &what, const char *detail) {
    qWarning().noquote().nospace() << "[db] " << what << ": " << detail;
}

}  // namespace

LocalDB &LocalDB::instance() {
    static LocalDB db;
    return db;
}

LocalDB::~LocalDB() {
    _close();
}

QString LocalDB::databasePath() const {
    const QString dir = m_dirOverride.isEmpty() ? AppPaths::documentsDir() : m_dirOverride;
    return dir + QLatin1Char('/') + kFileName;
}

void LocalDB::closeForTests() {
    _close();
}

void LocalDB::setDirectoryForTests(const QString &dir) {
    _close();
    m_dirOverride = dir;
}

void LocalDB::_close() {
    for (auto &st : m_stmts) {
        if (st) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_txDepth = 0;
    m_txFailed = false;
}

sqlite3 *LocalDB::_db() {
    if (!m_db && !_open()) {
        return nullptr;
    }
    return m_db;
}

sqlite3 *LocalDB::_openChecked(const QString &path, QString *damage) {
    damage->clear();
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const char *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (isDamage(rc)) {
            *damage = QString::fromUtf8(why);
        } else if (!m_openFailureLogged) {
            logDb(QStringLiteral("open %1").arg(path), why);
        }
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);

    // A file that is not a database, or one that fails the quick check, is
    // set aside by the caller (which says why, in one line); any other error
    // (locked, unreadable) is not damage.
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    bool ok = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const QString result = columnText(check, 0);
            ok = result == u"ok";
            if (!ok) {
                // The check lists one finding per line; the log keeps one line.
                *damage = result.simplified();
            }
        }
    }
    if (rc != SQLITE_ROW) {
        if (isDamage(rc)) {
            *damage = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            logDb(QStringLiteral("check %1").arg(path), sqlite3_errmsg(db));
        }
    }
    sqlite3_finalize(check);
    if (!ok) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

QString LocalDB::_setAside(const QString &path, const QString &damage) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n) {
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    }
    if (QFile::exists(path) && !QFile::rename(path, target)) {
        // Cannot keep it; a damaged cache must still not stop the program.
        QFile::remove(path);
        logDb(QStringLiteral("damaged cache removed (%1), could not keep it").arg(damage),
              path.toUtf8().constData());
        target.clear();
    } else {
        logDb(QStringLiteral("damaged cache set aside (%1)").arg(damage),
              target.toUtf8().constData());
    }
    // The journal belongs to the old file: keep it with it, never replay it
    // into the fresh one. The shared-memory index is rebuilt on open.
    const QString wal = path + QStringLiteral("-wal");
    if (QFile::exists(wal) && !QFile::rename(wal, target + QStringLiteral("-wal"))) {
        QFile::remove(wal);
    }
    QFile::remove(path + QStringLiteral("-shm"));
    return target;
}

void LocalDB::_salvageOutbox(sqlite3 *db, const QString &damagedPath) {
    // Read-only: the kept file stays as it was found. A file past reading
    // simply gives nothing; the set-aside line already said why.
    const QString wal = damagedPath + QStringLiteral("-wal");
    const bool hadJournal = QFile::exists(wal);
    sqlite3 *old = nullptr;
    int kept = 0;
    if (sqlite3_open_v2(damagedPath.toUtf8().constData(), &old, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *read = nullptr;
        sqlite3_stmt *write = nullptr;
        sqlite3_prepare_v2(old,
                           "SELECT client_msg_id, owner, conversation_id, seq, state, body "
                           "FROM outbox ORDER BY seq",
                           -1, &read, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO outbox (client_msg_id, owner, conversation_id, "
                           "seq, state, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &write, nullptr);
        // Row by row, so that damage further on still leaves the rows before it.
        while (read && write && sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < 6; ++c) {
                sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
            }
            if (sqlite3_step(write) == SQLITE_DONE) {
                kept += sqlite3_changes(db);
            }
            sqlite3_reset(write);
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
    }
    sqlite3_close_v2(old);
    // The reader leaves an index file, and an empty journal when there was none;
    // neither is the damaged file's own.
    QFile::remove(damagedPath + QStringLiteral("-shm"));
    if (!hadJournal) {
        QFile::remove(wal);
    }
    if (kept > 0) {
        qInfo().noquote().nospace()
            << "[db] " << kept << " unsent messages taken from the damaged cache";
    }
}

void LocalDB::_makePrivate(const QString &path) {
    // Created by us with the owner's rights before SQLite opens it, so the
    // messages are never readable by others, not even for a moment.
    QFile file(path);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.close();
    }
    AppPaths::makePrivateFile(path);
}

bool LocalDB::_open() {
    QElapsedTimer took;
    took.start();
    const QString path = databasePath();
    AppPaths::makePrivateDir(QFileInfo(path).absolutePath());
    _makePrivate(path);
    QString damage;
    QString setAside;
    sqlite3 *db = _openChecked(path, &damage);
    if (!db && !damage.isEmpty()) {
        setAside = _setAside(path, damage);
        _makePrivate(path);
        db = _openChecked(path, &damage);
        if (!db && !damage.isEmpty()) {
            logDb(QStringLiteral("fresh cache %1").arg(path), damage.toUtf8().constData());
        }
    }
    if (!db) {
        m_openFailureLogged = true;
        return false;
    }
    m_openFailureLogged = false;
    char *err = nullptr;
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     &err) != SQLITE_OK) {
        // Still usable with the default journal.
        logDb(QStringLiteral("pragmas"), err ? err : "?");
    }
    sqlite3_free(err);
    // SQLite gives the journal files the database's mode; older ones may predate that.
    AppPaths::makePrivateFile(path + QStringLiteral("-wal"));
    AppPaths::makePrivateFile(path + QStringLiteral("-shm"));
    m_db = db;
    if (!m_autoCheckpoint) {
        sqlite3_wal_autocheckpoint(db, 0);
    }
    if (!SearchTokenizer::registerOn(db)) {
        logDb(QStringLiteral("search"), "no FTS5, messages are searched by scanning");
    }
    _prepareSchema(db);
    // Also for files already at the current version, which skip the schema step.
    if (sqlite3_exec(db, kCreateOutbox, nullptr, nullptr, &err) != SQLITE_OK) {
        logDb(QStringLiteral("outbox"), err ? err : "?");
    }
    sqlite3_free(err);
    if (!setAside.isEmpty()) {
        _salvageOutbox(db, setAside);
    }
    // Once per process: start-up time spent here (mostly the quick check).
    qInfo().noquote().nospace() << "[db] cache opened in " << took.elapsed() << " ms";
    return true;
}

void LocalDB::_prepareSchema(sqlite3 *db) {
    int version = 0;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        version = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    if (version == kSchemaVersion) {
        return;
    }
    if (version > kSchemaVersion) {
        // Written by a newer client; its tables are a superset we can still use.
        qInfo().noquote().nospace() << "[db] cache schema " << version << " is newer, kept";
        return;
    }

    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (version > 0) {
        for (const UpgradeStep &step : kUpgradeSteps) {
            if (version >= step.version) {
                continue;
            }
            char *err = nullptr;
            if (sqlite3_exec(db, step.sql, nullptr, nullptr, &err) != SQLITE_OK) {
                qInfo().noquote().nospace()
                    << "[db] upgrade step ignored (" << step.sql << "): " << (err ? err : "?");
            }
            sqlite3_free(err);
        }
    }
    // New files get the whole schema; upgraded ones get any table they lack.
    for (const char *sql : {kCreateMessages, kCreateIndex, kCreateConversations, kCreateKv}) {
        char *err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            logDb(QStringLiteral("schema"), err ? err : "?");
        }
        sqlite3_free(err);
    }
    // Below 6 the messages had no full-text index: it starts with what is
    // cached waiting for the background build.
    if (!MessageSearchIndex::install(db)) {
        logDb(QStringLiteral("search index"), "not installed");
    }
    sqlite3_exec(db, "PRAGMA user_version = 6", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        logDb(QStringLiteral("schema commit"), sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    static_assert(kSchemaVersion == 6, "update the user_version statement above");
}

void LocalDB::_logError(const char *what) const {
    logDb(QString::fromLatin1(what), m_db ? sqlite3_errmsg(m_db) : "no database");
}

sqlite3_stmt *LocalDB::_stmt(Stmt which) {
    if (!_db()) {
        return nullptr;
    }
    sqlite3_stmt *&st = m_stmts[which];
    if (!st && sqlite3_prepare_v3(m_db, kStatements[which], -1, SQLITE_PREPARE_PERSISTENT, &st,
                                  nullptr) != SQLITE_OK) {
        st = nullptr;
        _logError("prepare");
    }
    return st;
}

bool LocalDB::_run(sqlite3_stmt *st, const char *what) {
    if (!st) {
        return false;
    }
    InUse use(st);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        _logError(what);
        if (m_txDepth > 0) {
            m_txFailed = true;
        }
        return false;
    }
    return true;
}

int LocalDB::_runCount(sqlite3_stmt *st, const char *what) {
    if (!_run(st, what)) {
        return kFailed;
    }
    return sqlite3_changes(m_db);
}

bool LocalDB::batch(const std::function<bool()> &work) {
    if (!_db()) {
        return false;
    }
    if (m_txDepth > 0) {
        const bool ok = work();
        if (!ok) {
            m_txFailed = true;
        }
        return ok;
    }
    if (!_run(_stmt(Begin), "begin")) {
        return false;
    }
    m_txDepth = 1;
    m_txFailed = false;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        m_txDepth = 0;
        _run(_stmt(Rollback), "rollback");
        throw;
    }
    ok = ok && !m_txFailed;
    if (ok) {
        ok = _run(_stmt(Commit), "commit");
    }
    if (!ok && m_db && !sqlite3_get_autocommit(m_db)) {
        _run(_stmt(Rollback), "rollback");
    }
    m_txDepth = 0;
    m_txFailed = false;
    return ok;
}

bool LocalDB::_bindAndStepMessage(sqlite3_stmt *st, const Message::Row &r) {
    bindText(st, 1, r.id);
    bindText(st, 2, r.clientMsgId);
    bindText(st, 3, r.conversationId);
    bindText(st, 4, r.fromUser);
    bindText(st, 5, r.toUser);
    bindText(st, 6, r.groupId);
    bindText(st, 7, r.kind);
    bindText(st, 8, r.content);
    bindText(st, 9, r.mediaUrl);
    bindText(st, 10, r.meta);
    bindInt(st, 11, r.status);
    bindInt(st, 12, r.createdAt);
    bindInt(st, 13, r.recalled);
    bindInt(st, 14, r.deleted);
    bindInt(st, 15, r.readByPeer);
    bindInt(st, 16, r.readCount);
    return _run(st, "upsertMessage");
}

bool LocalDB::_bindAndStepConversation(sqlite3_stmt *st, const ConversationItem::Row &r) {
    bindText(st, 1, r.id);
    bindText(st, 2, r.kind);
    bindText(st, 3, r.peerId);
    bindText(st, 4, r.groupId);
    bindText(st, 5, r.name);
    bindText(st, 6, r.avatar);
    bindText(st, 7, r.lastMessage);
    bindInt(st, 8, r.lastTime);
    bindInt(st, 9, r.sortTime);
    bindInt(st, 10, r.unread);
    bindInt(st, 11, r.pinned);
    bindInt(st, 12, r.muted);
    bindText(st, 13, r.draft);
    bindInt(st, 14, r.clearedAt);
    bindText(st, 15, r.lastSenderId);
    bindInt(st, 16, r.lastReadByPeer);
    bindText(st, 17, r.lastMessageId);
    bindInt(st, 18, r.updatedAt);
    return _run(st, "upsertConversation");
}

bool LocalDB::upsertMessage(const Message::Row &row) {
    sqlite3_stmt *st = _stmt(UpsertMessage);
    return st && _bindAndStepMessage(st, row);
}

bool LocalDB::upsertMessages(const QList<Message::Row> &rows) {
    if (rows.isEmpty()) {
        return true;
    }
    return batch([&] {
        sqlite3_stmt *st = _stmt(UpsertMessage);
        if (!st) {
            return false;
        }
        for (const Message::Row &r : rows) {
            if (!_bindAndStepMessage(st, r)) {
                return false;
            }
        }
        return true;
    });
}

bool LocalDB::upsertConversation(const ConversationItem::Row &row) {
    sqlite3_stmt *st = _stmt(UpsertConversation);
    return st && _bindAndStepConversation(st, row);
}

bool LocalDB::upsertConversations(const QList<ConversationItem::Row> &rows) {
    if (rows.isEmpty()) {
        return true;
    }
    return batch([&] {
        sqlite3_stmt *st = _stmt(UpsertConversation);
        if (!st) {
            return false;
        }
        for (const ConversationItem::Row &r : rows) {
            if (!_bindAndStepConversation(st, r)) {
                return false;
            }
        }
        return true;
    });
}

QList<ConversationItem::Row> LocalDB::listConversations() {
    if (auto rows = _takePrefetch()) {
        return std::move(*rows);
    }
    QList<ConversationItem::Row> out;
    sqlite3_stmt *st = _stmt(ListConversations);
    if (!st) {
        return out;
    }
    InUse use(st);
    if (!_readConversations(st, &out)) {
        _logError("listConversations");
        out.clear();
    }
    return out;
}

bool LocalDB::_readConversations(sqlite3_stmt *st, QList<ConversationItem::Row> *out) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ConversationItem::Row r;
        r.id = columnText(st, 0);
        r.kind = columnText(st, 1);
        r.peerId = columnOptText(st, 2);
        r.groupId = columnOptText(st, 3);
        r.name = columnOptText(st, 4);
        r.avatar = columnOptText(st, 5);
        r.lastMessage = columnOptText(st, 6);
        r.lastTime = columnOptInt(st, 7);
        r.sortTime = columnOptInt(st, 8);
        r.unread = columnOptInt(st, 9);
        r.pinned = columnOptFlag(st, 10);
        r.muted = columnOptFlag(st, 11);
        r.draft = columnOptText(st, 12);
        r.clearedAt = columnOptInt(st, 13);
        r.lastSenderId = columnOptText(st, 14);
        r.lastReadByPeer = columnOptFlag(st, 15);
        r.lastMessageId = columnOptText(st, 16);
        r.updatedAt = columnOptInt(st, 17);
        out->append(std::move(r));
    }
    return rc == SQLITE_DONE;
}

const char *LocalDB::_statementText(Stmt which) {
    return kStatements[which];
}

QList<Message::Row> LocalDB::messagesForConversation(const QString &conversationId) {
    QList<Message::Row> out;
    sqlite3_stmt *st = _stmt(MessagesForConversation);
    if (!st) {
        return out;
    }
    InUse use(st);
    bindText(st, 1, conversationId);
    sqlite3_bind_int(st, 2, kPageSize);
    out.reserve(kPageSize);
    _readMessages(st, &out, "messagesForConversation");
    return out;
}

QList<Message::Row> LocalDB::messagesAfter(const QString &conversationId, qint64 afterMs,
                                           int limit) {
    QList<Message::Row> out;
    sqlite3_stmt *st = _stmt(MessagesAfter);
    if (!st) {
        return out;
    }
    InUse use(st);
    bindText(st, 1, conversationId);
    sqlite3_bind_int64(st, 2, afterMs);
    sqlite3_bind_int(st, 3, limit);
    _readMessages(st, &out, "messagesAfter");
    return out;
}

void LocalDB::_readMessages(sqlite3_stmt *st, QList<Message::Row> *out, const char *what) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Message::Row r;
        r.id = columnText(st, 0);
        r.clientMsgId = columnOptText(st, 1);
        r.conversationId = columnText(st, 2);
        r.fromUser = columnText(st, 3);
        r.toUser = columnOptText(st, 4);
        r.groupId = columnOptText(st, 5);
        r.kind = columnText(st, 6);
        r.content = columnOptText(st, 7);
        r.mediaUrl = columnOptText(st, 8);
        r.meta = columnOptText(st, 9);
        r.status = static_cast<int>(columnInt(st, 10, Message::Sent));
        r.createdAt = columnInt(st, 11, 0);
        r.recalled = static_cast<int>(columnInt(st, 12, 0));
        r.deleted = static_cast<int>(columnInt(st, 13, 0));
        r.readByPeer = static_cast<int>(columnInt(st, 14, 0));
        r.readCount = columnInt(st, 15, 0);
        out->append(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        _logError(what);
        out->clear();
    }
}

QSet<QString> LocalDB::deletedMessageIds(const QString &conversationId) {
    QSet<QString> out;
    sqlite3_stmt *st = _stmt(DeletedIds);
    if (!st) {
        return out;
    }
    InUse use(st);
    bindText(st, 1, conversationId);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out.insert(columnText(st, 0));
    }
    if (rc != SQLITE_DONE) {
        _logError("deletedMessageIds");
        out.clear();
    }
    return out;
}

QSet<QString> LocalDB::deletedAmong(const QStringList &ids) {
    QSet<QString> out;
    for (const QString &id : ids) {
        sqlite3_stmt *st = _stmt(IsDeleted);
        if (!st) {
            return out;
        }
        InUse use(st);
        bindText(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            out.insert(id);
        } else if (rc != SQLITE_DONE) {
            _logError("deletedAmong");
        }
    }
    return out;
}

bool LocalDB::markMessageRead(int chatType, const QString &messageId,
                              const std::optional<QString> &readerId) {
    const bool countReader = chatType == Group && readerId && !readerId->isEmpty();
    sqlite3_stmt *st = _stmt(countReader ? CountReader : MarkReadByPeer);
    if (!st) {
        return false;
    }
    bindText(st, 1, messageId);
    return _run(st, "markMessageRead");
}

bool LocalDB::markRecalled(const QString &messageId) {
    sqlite3_stmt *st = _stmt(MarkRecalled);
    if (!st) {
        return false;
    }
    bindText(st, 1, messageId);
    return _run(st, "markRecalled");
}

bool LocalDB::markDeleted(const QString &messageId, const QString &conversationId) {
    sqlite3_stmt *st = _stmt(MarkDeleted);
    if (!st) {
        return false;
    }
    bindText(st, 1, messageId);
    const int changed = _runCount(st, "markDeleted");
    if (changed == kFailed) {
        return false;
    }
    if (changed == 0 && !conversationId.isEmpty()) {
        // Failing to leave a tombstone only risks the message coming back.
        if (sqlite3_stmt *ins = _stmt(InsertTombstone)) {
            bindText(ins, 1, messageId);
            bindText(ins, 2, conversationId);
            const bool inTx = m_txDepth > 0;
            const bool failedBefore = m_txFailed;
            _run(ins, "tombstone");
            if (inTx) {
                m_txFailed = failedBefore;
            }
        }
    }
    return true;
}

int LocalDB::repairEmptyConversationId(const QString &conversationId,
                                       const std::optional<QString> &groupId,
                                       const std::optional<QString> &peerId) {
    sqlite3_stmt *st = nullptr;
    if (groupId && !groupId->isEmpty()) {
        st = _stmt(RepairByGroup);
        if (st) {
            bindText(st, 2, *groupId);
        }
    } else if (peerId && !peerId->isEmpty()) {
        st = _stmt(RepairByPeer);
        if (st) {
            bindText(st, 2, *peerId);
        }
    } else {
        return 0;
    }
    if (!st) {
        return kFailed;
    }
    bindText(st, 1, conversationId);
    return _runCount(st, "repairEmptyConversationId");
}

int LocalDB::clearMessages(const QString &conversationId) {
    sqlite3_stmt *st = _stmt(ClearMessages);
    if (!st) {
        return kFailed;
    }
    bindText(st, 1, conversationId);
    return _runCount(st, "clearMessages");
}

int LocalDB::clearAllMessages() {
    sqlite3 *db = _db();
    if (!db) {
        return kFailed;
    }
    int removed = kFailed;
    const bool ok = batch([&] {
        if (!MessageSearchIndex::beginClearAll(db)) {
            return false;
        }
        removed = _runCount(_stmt(ClearAllMessages), "clearAllMessages");
        return removed != kFailed && MessageSearchIndex::endClearAll(db);
    });
    return ok ? removed : kFailed;
}

int LocalDB::clearAllConversations() {
    return _runCount(_stmt(ClearAllConversations), "clearAllConversations");
}

bool LocalDB::deleteConversation(const QString &conversationId) {
    sqlite3_stmt *st = _stmt(DeleteConversation);
    if (!st) {
        return false;
    }
    bindText(st, 1, conversationId);
    return _run(st, "deleteConversation");
}

bool LocalDB::deleteConversationByGroupId(const QString &groupId) {
    sqlite3_stmt *st = _stmt(DeleteConversationByGroup);
    if (!st) {
        return false;
    }
    bindText(st, 1, groupId);
    return _run(st, "deleteConversationByGroupId");
}

bool LocalDB::putOutbox(const OutboxRow &row) {
    sqlite3_stmt *st = _stmt(PutOutbox);
    if (!st) {
        return false;
    }
    bindText(st, 1, row.clientMsgId);
    bindText(st, 2, row.owner);
    bindText(st, 3, row.conversationId);
    sqlite3_bind_int(st, 4, row.state);
    bindText(st, 5, row.body);
    return _run(st, "putOutbox");
}

QList<LocalDB::OutboxRow> LocalDB::outboxFor(const QString &owner) {
    QList<OutboxRow> out;
    sqlite3_stmt *st = _stmt(OutboxForOwner);
    if (!st) {
        return out;
    }
    InUse use(st);
    bindText(st, 1, owner);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        OutboxRow r;
        r.clientMsgId = columnText(st, 0);
        r.owner = columnText(st, 1);
        r.conversationId = columnText(st, 2);
        r.seq = columnInt(st, 3, 0);
        r.state = int(columnInt(st, 4, 0));
        r.body = columnText(st, 5);
        out.append(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        _logError("outboxFor");
        out.clear();
    }
    return out;
}

bool LocalDB::setOutboxState(const QString &clientMsgId, int state) {
    sqlite3_stmt *st = _stmt(SetOutboxState);
    if (!st) {
        return false;
    }
    bindText(st, 1, clientMsgId);
    sqlite3_bind_int(st, 2, state);
    return _run(st, "setOutboxState");
}

bool LocalDB::removeOutbox(const QString &clientMsgId) {
    sqlite3_stmt *st = _stmt(RemoveOutbox);
    if (!st) {
        return false;
    }
    bindText(st, 1, clientMsgId);
    return _run(st, "removeOutbox");
}

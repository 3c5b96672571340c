#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <stdexcept>

namespace {
const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT NOT NULL UNIQUE,
  xid TEXT NOT NULL UNIQUE COLLATE NOCASE, nickname TEXT NOT NULL DEFAULT '',
  avatar_url TEXT, signature TEXT, region TEXT, gender INTEGER NOT NULL DEFAULT 0,
  moments_cover TEXT, xid_changed_at INTEGER, banned INTEGER NOT NULL DEFAULT 0,
  settings TEXT NOT NULL DEFAULT '{}', created_at INTEGER NOT NULL, last_seen INTEGER);
CREATE TABLE IF NOT EXISTS sessions(
  id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, created_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS push_tokens(
  user_id INTEGER NOT NULL, cid TEXT NOT NULL, platform TEXT, updated_at INTEGER,
  PRIMARY KEY(user_id, cid));
CREATE TABLE IF NOT EXISTS friendships(
  user_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, remark TEXT, group_id INTEGER,
  created_at INTEGER NOT NULL, PRIMARY KEY(user_id, friend_id));
CREATE TABLE IF NOT EXISTS friend_requests(
  id INTEGER PRIMARY KEY AUTOINCREMENT, from_user INTEGER NOT NULL, to_user INTEGER NOT NULL,
  message TEXT, status INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS friend_requests_to ON friend_requests(to_user, id);
CREATE TABLE IF NOT EXISTS friend_groups(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS groups(
  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, avatar_url TEXT,
  announcement TEXT, owner_id INTEGER NOT NULL, mute_all INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, dissolved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS group_members(
  group_id INTEGER NOT NULL, user_id INTEGER NOT NULL, role INTEGER NOT NULL DEFAULT 0,
  joined_at INTEGER NOT NULL, first_msg_id INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(group_id, user_id));
CREATE INDEX IF NOT EXISTS group_members_user ON group_members(user_id);
CREATE TABLE IF NOT EXISTS conversations(
  user_id INTEGER NOT NULL, chat_key TEXT NOT NULL, chat_type INTEGER NOT NULL,
  target_id INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT 0,
  muted INTEGER NOT NULL DEFAULT 0, hidden INTEGER NOT NULL DEFAULT 0,
  last_read_id INTEGER NOT NULL DEFAULT 0, cleared_id INTEGER NOT NULL DEFAULT 0,
  cleared_at INTEGER, draft TEXT, updated_at INTEGER NOT NULL,
  PRIMARY KEY(user_id, chat_key));
CREATE TABLE IF NOT EXISTS messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT, chat_key TEXT NOT NULL, chat_type INTEGER NOT NULL,
  from_user INTEGER NOT NULL, to_user INTEGER, group_id INTEGER, client_msg_id TEXT,
  kind TEXT NOT NULL, content TEXT, media_url TEXT, meta TEXT, reply_to TEXT, mentions TEXT,
  mention_all INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  recalled INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_chat ON messages(chat_key, id);
CREATE INDEX IF NOT EXISTS messages_chat_time ON messages(chat_key, created_at, id);
CREATE UNIQUE INDEX IF NOT EXISTS messages_client ON messages(from_user, client_msg_id)
  WHERE client_msg_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS message_hidden(
  user_id INTEGER NOT NULL, message_id INTEGER NOT NULL, PRIMARY KEY(user_id, message_id));
CREATE TABLE IF NOT EXISTS message_reads(
  message_id INTEGER NOT NULL, user_id INTEGER NOT NULL, read_at INTEGER NOT NULL,
  PRIMARY KEY(message_id, user_id));
CREATE TABLE IF NOT EXISTS favorites(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, item_type TEXT NOT NULL,
  content TEXT, media_url TEXT, filename TEXT, source TEXT, from_user_name TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS moments(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, content TEXT,
  visibility INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS moments_user ON moments(user_id, created_at);
CREATE TABLE IF NOT EXISTS moment_media(
  moment_id INTEGER NOT NULL, idx INTEGER NOT NULL, type TEXT NOT NULL, url TEXT NOT NULL,
  PRIMARY KEY(moment_id, idx));
CREATE TABLE IF NOT EXISTS moment_likes(
  moment_id INTEGER NOT NULL, user_id INTEGER NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY(moment_id, user_id));
CREATE TABLE IF NOT EXISTS moment_comments(
  id INTEGER PRIMARY KEY AUTOINCREMENT, moment_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  content TEXT NOT NULL, created_at INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS uploads(
  path TEXT PRIMARY KEY, user_id INTEGER NOT NULL, kind TEXT NOT NULL, original_name TEXT,
  size INTEGER NOT NULL, created_at INTEGER NOT NULL);
)SQL";
}  // namespace

namespace {

// The database holds every account's messages: the owner's only. Created with
// that mode before SQLite opens it, so it is never readable by others, not even
// for a moment; SQLite gives its journal files the same mode.
void makeOwnerOnly(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(native.constData(), 0600);  // also a file left readable by an older version
}

}  // namespace

Store::Store(const QString &path) {
    makeOwnerOnly(path);
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open database: " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    for (const char *suffix : {"-wal", "-shm"})
        ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0600);
    migrate();
}

Store::~Store() {
    sqlite3_close(db_);
}

void Store::exec(const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        throw std::runtime_error("sqlite exec: " + msg);
    }
}

qint64 Store::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

qint64 Store::scalar(const char *sql, std::initializer_list<QVariant> values, qint64 fallback) {
    Statement st(db_, sql);
    st.bind(values);
    if (st.next() && !st.isNull(0))
        return st.integer(0);
    return fallback;
}

void Store::migrate() {
    exec(kSchema);
    // Ids start at readable five-digit values, as a real service's would.
    exec(
        "INSERT INTO sqlite_sequence(name, seq) SELECT 'users', 10000 WHERE NOT EXISTS "
        "(SELECT 1 FROM sqlite_sequence WHERE name='users')");
    exec(
        "INSERT INTO sqlite_sequence(name, seq) SELECT 'groups', 20000 WHERE NOT EXISTS "
        "(SELECT 1 FROM sqlite_sequence WHERE name='groups')");
}

Store::Transaction::Transaction(Store &s) : s_(s) {
    s_.exec("BEGIN IMMEDIATE");
}

Store::Transaction::~Transaction() {
    if (!done_) {
        try {
            s_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Store::Transaction::commit() {
    s_.exec("COMMIT");
    done_ = true;
}

#pragma once

// The local SQLite cache of conversations and messages ("tovi_cache.db" in the
// profile's documents folder). It is a cache: the server holds the truth, so
// every database failure is logged under "[db] " and reported through the
// return value, never thrown, and a damaged file is set aside and replaced by a
// fresh cache at open.
//
// Calls are synchronous and run on the event loop: local SQLite work is short
// (WAL journal, synchronous=NORMAL, prepared statements kept), and writes of
// many rows go through the batch forms, one transaction each.

#include "models/conversation_item.h"
#include "models/message.h"
#include "services/message_search_index.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class LocalDB {
public:
    static constexpr int kSchemaVersion = 6;
    static constexpr int kPageSize = 50;  // messagesForConversation
    static constexpr int kFailed = -1;    // count result of a failed operation
    static inline const QString kFileName = QStringLiteral("tovi_cache.db");

    // Chat types of markMessageRead.
    enum ChatType : int { OneToOne = 1, Group = 2 };

    static LocalDB &instance();

    LocalDB(const LocalDB &) = delete;
    LocalDB &operator=(const LocalDB &) = delete;

    // Insert, or merge into the cached row: every column follows the new row
    // except recalled, deleted, read_by_peer and read_count, which never go down.
    bool upsertMessage(const Message::Row &row);
    // The same for many rows in one transaction (all or nothing).
    bool upsertMessages(const QList<Message::Row> &rows);
    // Insert or replace the whole row.
    bool upsertConversation(const ConversationItem::Row &row);
    bool upsertConversations(const QList<ConversationItem::Row> &rows);

    // Pinned first, then by sort time newest first (rows without one last), then id.
    // Empty on failure.
    QList<ConversationItem::Row> listConversations();
    // Starts reading the conversation list on a worker, over a connection of
    // its own, while nothing has opened the cache yet; the first
    // listConversations() then takes those rows instead of waiting for the
    // file to open and be read. Until the cache opens, nothing in this
    // process can have written to it (one process per profile).
    void prefetchConversations();
    // The newest kPageSize messages not deleted, newest first. Empty on failure.
    QList<Message::Row> messagesForConversation(const QString &conversationId);
    // Ids this user deleted in the conversation (tombstones included).
    QSet<QString> deletedMessageIds(const QString &conversationId);
    // The next `limit` messages not deleted newer than `afterMs`, oldest
    // first, and any more of the last one's millisecond (a chat scrolled back
    // down past what it holds in memory). Fewer than `limit`: the newest end.
    QList<Message::Row> messagesAfter(const QString &conversationId, qint64 afterMs, int limit);
    // Which of these ids this user deleted: one key lookup each, so that a
    // page of a long chat costs the page, not the chat.
    QSet<QString> deletedAmong(const QStringList &ids);

    // Group chat with a reader counts one more reader; otherwise the peer read it.
    bool markMessageRead(int chatType, const QString &messageId,
                         const std::optional<QString> &readerId);
    bool markRecalled(const QString &messageId);
    // Marks the message deleted; an unknown id gets a tombstone under the
    // conversation key (when given), so a later server page cannot revive it.
    bool markDeleted(const QString &messageId, const QString &conversationId);
    // Files messages cached without a conversation key under `conversationId`,
    // matched by group id, else by peer. Rows changed (0 when nothing ran),
    // kFailed on failure.
    int repairEmptyConversationId(const QString &conversationId,
                                  const std::optional<QString> &groupId,
                                  const std::optional<QString> &peerId);
    // Who the messages cached without a conversation key are between: one
    // entry per distinct (group, sender, receiver); empty on failure.
    struct UnkeyedParties {
        QString groupId;
        QString fromUser;
        QString toUser;
    };
    QList<UnkeyedParties> unkeyedMessageParties();

    // Row counts deleted, kFailed on failure.
    int clearMessages(const QString &conversationId);
    int clearAllMessages();
    int clearAllConversations();
    bool deleteConversation(const QString &conversationId);
    bool deleteConversationByGroupId(const QString &groupId);

    // The outbox: messages typed but not yet accepted by the server. `body` is
    // the message's JSON; `state` is the message's send status (0 waiting, 2
    // refused by the server).
    struct OutboxRow {
        QString clientMsgId;
        QString owner;  // the user who typed it
        QString conversationId;
        qint64 seq = 0;  // typing order, given by putOutbox
        int state = 0;
        QString body;
    };
    // Adds an entry after all others, or updates the state and body of one
    // already there (keeping its place).
    bool putOutbox(const OutboxRow &row);
    // The owner's entries in typing order. Empty on failure.
    QList<OutboxRow> outboxFor(const QString &owner);
    bool setOutboxState(const QString &clientMsgId, int state);
    bool removeOutbox(const QString &clientMsgId);

    // Full-text search over the cached messages (message_search_index.h);
    // empty on failure. A build step indexes up to `rows` rows cached before
    // the index existed, or merges up to `mergePages` pages of the index.
    QList<MessageHitGroup> searchMessages(const QString &query, int limit);
    QList<MessageHit> searchConversation(const QString &conversationId, const QString &query,
                                         int limit);
    bool searchIndexBuilding();
    MessageSearchIndex::BuildStep buildSearchIndex(int rows, int mergePages);
    // Whether commits copy the journal back into the file once it holds
    // kAutoCheckpointPages (SQLite's default). Off while a worker's own
    // connection does it (a long build), so that no commit on the event loop
    // waits for it.
    static constexpr int kAutoCheckpointPages = 1000;
    void setAutoCheckpoint(bool on);

    // Runs `work` inside one transaction (nested calls join the outer one).
    // Returns false, rolled back, when `work` returns false or the commit fails.
    bool batch(const std::function<bool()> &work);

    // The file this cache uses (opened or not).
    QString databasePath() const;

    // Test hooks: close the connection (the next call reopens it), and use
    // another folder instead of the documents folder (empty: back to it).
    void closeForTests();
    void setDirectoryForTests(const QString &dir);

private:
    enum Stmt : int {
        UpsertMessage,
        UpsertConversation,
        ListConversations,
        MessagesForConversation,
        DeletedIds,
        IsDeleted,
        MessagesAfter,
        CountReader,
        MarkReadByPeer,
        MarkRecalled,
        MarkDeleted,
        InsertTombstone,
        RepairByGroup,
        RepairByPeer,
        ClearMessages,
        ClearAllMessages,
        ClearAllConversations,
        DeleteConversation,
        DeleteConversationByGroup,
        PutOutbox,
        OutboxForOwner,
        SetOutboxState,
        RemoveOutbox,
        Begin,
        Commit,
        Rollback,
        StmtCount
    };

    LocalDB() = default;
    ~LocalDB();

    // The open database, opening (and creating or upgrading) it on first use.
    sqlite3 *_db();
    bool _open();
    static void _makePrivate(const QString &path);
    // Null on failure; `damage` then says why when the file itself is damaged.
    sqlite3 *_openChecked(const QString &path, QString *damage);
    // Moves the damaged file (and its journal) aside; the path it was kept
    // under, empty when it could only be removed.
    QString _setAside(const QString &path, const QString &damage);
    // Copies what can still be read of the outbox in `damagedPath` into `db`.
    static void _salvageOutbox(sqlite3 *db, const QString &damagedPath);
    void _prepareSchema(sqlite3 *db);
    void _close();
    // The cached prepared statement, reset and ready to bind; null on failure.
    sqlite3_stmt *_stmt(Stmt which);
    // Steps a bound statement to its end; false (logged) on failure.
    bool _run(sqlite3_stmt *st, const char *what);
    int _runCount(sqlite3_stmt *st, const char *what);
    void _readMessages(sqlite3_stmt *st, QList<Message::Row> *out, const char *what);
    // Steps a ListConversations statement to its end; false on failure.
    static bool _readConversations(sqlite3_stmt *st, QList<ConversationItem::Row> *out);
    static const char *_statementText(Stmt which);
    // The prefetched rows when they are still what the file holds.
    std::optional<QList<ConversationItem::Row>> _takePrefetch();
    bool _bindAndStepMessage(sqlite3_stmt *st, const Message::Row &row);
    bool _bindAndStepConversation(sqlite3_stmt *st, const ConversationItem::Row &row);
    // Logs the connection's last error under "[db] ".
    void _logError(const char *what) const;

    sqlite3 *m_db = nullptr;
    std::array<sqlite3_stmt *, StmtCount> m_stmts{};
    QString m_dirOverride;
    int m_txDepth = 0;
    bool m_txFailed = false;
    bool m_openFailureLogged = false;
    bool m_autoCheckpoint = true;  // also for a connection opened again
    // From prefetchConversations(): rows, or none when the file could not
    // be read that way; and the file they came from.
    std::optional<QFuture<std::optional<QList<ConversationItem::Row>>>> m_prefetch;
    QString m_prefetchPath;
};

#pragma once

#include "models/message.h"
#include "models/ws_event.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class ConversationState;
enum class WsState;

// Intervals of the outbox; tests shorten them.
struct OutboxTimings {
    // After a send found no network, the next attempt (a reconnection of the
    // WebSocket tries at once).
    std::chrono::milliseconds retryAfter{5000};
};

// The messages of every chat as this client keeps them: the one writer of
// messages to the cache, and the outbox.
//
// Every "new_message", recall and deletion from the WebSocket is written to
// the cache whether or not its chat is open (filed under the conversation's
// key when the list knows it, else without a key, which the chat repairs when
// it opens). Writes are queued and go in one transaction per event-loop turn;
// reads flush the queue first.
//
// The outbox holds text messages typed but not yet accepted by the server, in
// the cache, per user: they survive closing the chat and restarting, and go
// out one at a time in typing order, each under its own client id, so the
// server can tell a repeat. A send that finds no network stays queued until
// the connection returns; one the server refuses turns failed until retried.
class MessageStore : public QObject {
    Q_OBJECT
public:
    static MessageStore &instance();

    // Conversation keys of live messages come from this list.
    void attach(ConversationState *conversations);
    // Listens to the WebSocket's events and states (once).
    void bind();

    // ---- cache
    void put(const Message &m);
    // Many messages in one transaction, now (history pages).
    void putNow(const QList<Message> &messages);
    // Recalls and deletions are rare and final: written at once.
    void markRecalled(const QString &id);
    // An unknown id gets a tombstone under the key, when one is given.
    // False when the cache could not be written.
    bool markDeleted(const QString &id, const QString &conversationKey);
    // Writes the queued rows now.
    void flush();
    // Deletes every cached message of every chat (the conversation list and
    // the outbox stay); the number deleted, LocalDB::kFailed on failure.
    // Open chats hear allCleared and empty themselves.
    int clearAll();
    int pendingWrites() const { return int(queued_.size()); }
    // The newest cached messages of a chat (messages filed without a key are
    // filed under it first), with this user's unsent ones of the chat.
    QList<Message> cachedMessages(const QString &conversationKey, const QString &groupId,
                                  const QString &peerId);
    // Writes the queued rows and files the messages cached without a key
    // under the chats listed by now, so that a search finds them in their
    // chat before it was ever opened.
    void fileUnkeyed();

    // ---- outbox
    // Keeps a pending message of the current user (a client id set, its chat's
    // key in conversationId) and sends it to `target` (a group or a user)
    // after those typed before it.
    void enqueue(const Message &pending, const QString &target, bool toGroup);
    // A failed message goes out again (same client id); false when the outbox
    // does not hold it as failed.
    bool retry(const QString &clientMsgId);
    // Unsent messages of a chat, oldest first (status Sending or Failed).
    QList<Message> unsent(const QString &conversationKey);
    int unsentCount();
    bool sending() const { return sending_; }
    // Starts sending when anything waits and nothing is on its way.
    void pump();

    OutboxTimings &timings() { return timings_; }
    // Forgets the queue, the outbox in memory and the attached list.
    void resetForTests();

Q_SIGNALS:
    // The server took a message of the outbox: its id and time.
    void sent(const QString &conversationKey, const QString &clientMsgId, const Message &stored);
    // The server refused it; `error` is the text to show.
    void refused(const QString &conversationKey, const QString &clientMsgId, const QString &error);
    // A message is waiting again (after retry()).
    void requeued(const QString &conversationKey, const QString &clientMsgId);
    // clearAll() removed every cached message.
    void allCleared();

private:
    struct Entry {
        Message message;  // status Sending or Failed
        QString target;
        bool toGroup = false;
    };

    MessageStore();
    void _onNewMessage(const ws::NewMessage &e);
    void _onGone(const ws::MessageGone &e);
    void _onWsState(WsState state);
    QString _keyFor(const Message &m, bool isGroup) const;
    // The outbox of the current user, read from the cache when the user changed.
    QList<Entry> &_entries();
    void _save(const Entry &e);
    QCoro::Task<> _run();

    QPointer<ConversationState> conversations_;
    bool bound_ = false;
    QList<Message::Row> queued_;
    QHash<QString, qsizetype> queuedAt_;  // message id → its row in queued_
    std::optional<QString> queuedFor_;    // the user signed in when the rows were queued
    QTimer flushTimer_;

    std::optional<QString> owner_;  // whose outbox entries_ holds
    QList<Entry> entries_;
    bool sending_ = false;
    QTimer retryTimer_;
    OutboxTimings timings_;
};

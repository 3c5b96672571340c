#pragma once

#include "models/conversation_item.h"
#include "models/ws_event.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

enum class WsState;
class WsClient;

// Intervals of the conversation list; tests shorten them.
struct ConversationTimings {
    // A refresh this soon after markRead keeps the conversation at 0 unread:
    // the server may not have counted the read report yet.
    std::chrono::milliseconds justReadGrace{5000};
    // The WebSocket's first connection does not load the list again when a
    // load is running or ended this recently (the start's own load covers it).
    std::chrono::milliseconds freshList{10000};
};

// The conversation list of the signed-in user. Loaded from the server (the
// cache when the server cannot be reached), kept current from the WebSocket,
// and the list-level actions (pin, mute, read, delete) applied at once and put
// back when the server refuses. The rail's other badges are SocialBadgesState's.
//
// The list is always in display order: pinned first, then conversations with
// a last message, then newest first, then by key.
class ConversationState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentIdLimit = 1000;  // "new_message" ids remembered
    // Conversations held: the first ones in display order (pinned, then the
    // newest); an answer with more keeps these and logs what it left out.
    static constexpr int kMaxConversations = 10'000;

    explicit ConversationState(QObject *parent = nullptr);
    ~ConversationState() override;

    // The list in display order. items() is a copy; count() and at() read in place.
    QList<ConversationItem> items() const;
    int count() const { return int(items_.size()); }
    const ConversationItem &at(int row) const { return *items_.at(std::size_t(row)); }
    // Row of the first conversation with this key, -1 when not listed.
    int indexOf(const QString &key) const;
    const ConversationItem *find(const QString &key) const;
    // The conversation with this group (when the id is not empty), else with
    // this peer; null when not listed. Indexed: live events look up every time.
    const ConversationItem *findChat(const QString &groupId, const QString &peerId) const;

    // Sum of unread over the conversations that are not muted.
    int unreadMessages() const;
    bool loading() const { return loading_; }
    bool refreshInFlight() const { return refreshInFlight_; }
    qint64 newMessageSeq() const { return newMessageSeq_; }
    std::optional<qint64> lastAppliedAt(const QString &key) const;
    bool remembersMessageId(const QString &id) const { return recentIds_.contains(id); }

    // Reloads the list; while one reload runs, a second call waits for that
    // one. Messages applied (or events that need the server) during a reload
    // bring exactly one more. Never throws.
    QCoro::Task<> refresh();
    // Once per instance: listens to the WebSocket's events and states.
    void bindWs(WsClient &ws);
    void bindWs();

    void markRead(const QString &key);
    // These change the list at once, then ask the server; a refusal puts the
    // old value back and is rethrown.
    QCoro::Task<> togglePin(QString key);
    QCoro::Task<> toggleMute(QString key, bool muted);
    QCoro::Task<> deleteConversation(QString key);
    // Local only: the user left the group, or it is gone.
    void removeLocalByGroupId(const QString &groupId);
    // After this user deleted a message in an open chat.
    void onMessageDeleted(const QString &key, const QString &deletedId,
                          std::optional<QString> newLastId, std::optional<QString> newPreview,
                          std::optional<qint64> newTime);

    // Forgets the list and everything learnt about it, for the next user. A
    // refresh for another user than the list's does this first by itself.
    void clear();

    std::optional<QString> draftFor(const QString &groupId, const QString &peerId) const;
    void setDraft(const QString &groupId, const QString &peerId, const QString &text);

    ConversationTimings &timings() { return timings_; }
    // Writes the queued cache rows now instead of at the end of this turn.
    void flushCacheWrites();
    int pendingCacheWrites() const { return int(cacheOps_.size()); }

    // Display order of two conversations.
    static bool sortsBefore(const ConversationItem &a, const ConversationItem &b);

Q_SIGNALS:
    // Anything changed (list, unread counts, loading).
    void changed();
    // Finer signals for a list model, emitted before changed():
    // rows were added, removed or re-ordered wholesale;
    void listReset();
    // one row moved from `from` to `to`, its new row (for beginMoveRows the
    // destination is to + 1 when moving down); itemChanged follows;
    void itemMoved(int from, int to);
    // the fields of this conversation changed.
    void itemChanged(const QString &key);
    // A refresh ended (the list is as current as it gets).
    void refreshFinished();

private:
    struct CacheOp {
        enum Kind { Upsert, Delete, DeleteGroup, MarkMessageRead } kind = Upsert;
        ConversationItem::Row row;
        QString key;  // conversation key, group id or message id
        int chatType = 1;
        std::optional<QString> reader;
    };

    // Awaited by refresh() until the run it waits for has ended.
    struct RefreshEnded {
        ConversationState *state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) {
            state->refreshWaiters_.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };
    // Resumes every refresh() waiting, at once.
    void _releaseWaiters();

    QCoro::Task<> _runRefresh(quint64 run);
    QCoro::Task<bool> _refreshInternal();
    void _refreshForEvent();
    QSet<QString> _mentionedKeys() const;
    void _carryMentions(const QSet<QString> &keys);
    void _bindEvents();
    void _onWsState(WsState state);
    void _onNewMessage(const ws::NewMessage &e);
    void _onMessageRead(const ws::MessageRead &e);
    void _onConvRead(const ws::ConvRead &e);
    void _onGroupUpdated(const ws::GroupUpdated &e);

    void _notify();
    void _sortItems();
    void _keepBounded();
    // Moves the row to where the order puts it; emits itemMoved or itemChanged.
    void _placeRow(int row);
    int _findByTarget(const QString &groupId, const QString &peerId) const;
    int _rowOf(const ConversationItem *item) const;
    bool _rememberMsgId(const QString &id);

    void _storeLater(const ConversationItem &item);
    void _queue(CacheOp op);

    static QString _currentUserId();

    // Rows are held by pointer so that moving one to the top is cheap.
    std::vector<std::unique_ptr<ConversationItem>> items_;
    bool loading_ = false;
    bool refreshInFlight_ = false;
    quint64 refreshStarted_ = 0;   // runs started
    quint64 refreshFinished_ = 0;  // runs ended
    std::vector<std::coroutine_handle<>> refreshWaiters_;
    bool rerunPending_ = false;
    bool eventDuringRefresh_ = false;
    QHash<QString, qint64> lastAppliedAt_;
    QSet<QString> recentIds_;
    std::deque<QString> recentOrder_;
    QHash<QString, qint64> justReadAt_;
    qint64 newMessageSeq_ = 0;
    // NOLINTNEXTLINE(modernize-use-default-member-init): opaque enum here; the constructor sets it
    WsState lastWsState_;
    bool bound_ = false;
    bool sawConnect_ = false;
    qint64 refreshEndedAt_ = 0;
    std::optional<QString> listOwner_;  // the user whose list this is

    mutable QHash<QString, const ConversationItem *> byGroup_;
    mutable QHash<QString, const ConversationItem *> byPeer_;
    mutable bool indexDirty_ = true;

    QList<CacheOp> cacheOps_;
    QHash<QString, qsizetype> pendingUpsert_;  // key → its queued upsert, while no delete follows
    QTimer flushTimer_;

    ConversationTimings timings_;
};

#pragma once

#include "models/conversation_item.h"
#include "models/message.h"
#include "models/ws_event.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ConversationState;
class UploadControl;

// The messages of one open chat, newest first: what the cache has, then the
// server's pages, the live events that concern the chat, and every message
// this user sends from it (shown at once as pending, confirmed or failed).
// The cache writes and the outbox belong to MessageStore; a phone and a
// desktop view of a chat share this object's rules.
class ChatSession : public QObject {
    Q_OBJECT
public:
    // `me` tells the signed-in user's id at the moment of asking.
    ChatSession(ConversationItem item, ConversationState *conversations,
                std::function<QString()> me, QObject *parent = nullptr);
    ~ChatSession() override;

    // Live events reach the session between open() and close().
    void open();
    void close();
    bool closed() const { return closed_; }

    const ConversationItem &item() const { return item_; }
    void setItem(const ConversationItem &item) { item_ = item; }
    QString key() const { return item_.id; }
    bool isGroup() const { return item_.kind == QLatin1String("group"); }
    QString groupId() const { return item_.groupId.value_or(QString()); }
    QString peerId() const { return item_.peerId.value_or(QString()); }

    const QList<Message> &messages() const { return messages_; }
    // What changed in messages() since the last call: messages added at the
    // newest end (the first `newer`) and at the oldest end (the last `older`),
    // and messages changed in place (by id). Anything else (a removal, a
    // re-sort, a new id) is a reset. A view applies these instead of
    // rebuilding the whole chat for every event.
    struct Changes {
        int newer = 0;
        int older = 0;
        int droppedNewer = 0;  // taken off the newest end (the memory window)
        int droppedOlder = 0;  // and off the oldest end
        QSet<QString> updated;
        bool reset = false;
        bool none() const {
            return !reset && newer == 0 && older == 0 && droppedNewer == 0 && droppedOlder == 0 &&
                   updated.isEmpty();
        }
    };
    // At most this many messages are held: paging back far drops the newest
    // end, which comes back from the cache when the user scrolls down again.
    static constexpr int kWindow = 3000;
    // Test hook: a smaller window (0: kWindow again).
    static void setWindowForTests(int messages);
    // Newer messages than the first of messages() exist (in the cache).
    bool hasNewer() const { return hasNewer_; }
    // The next newer messages from the cache, dropping as many at the oldest
    // end when the window is full. Nothing when !hasNewer().
    void loadNewer();
    Changes takeChanges();
    int indexOf(const QString &id) const;
    int indexByClientId(const QString &clientMsgId) const;
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    int historyRequests() const { return historyRequests_; }

    // The cached messages (and this chat's unsent ones), at once.
    void loadCached();
    // A page from the server: the newest without `beforeMs`, else the one
    // before it. Merged by id; messages deleted here never come back.
    QCoro::Task<> loadHistory(std::optional<qint64> beforeMs = std::nullopt);

    // Going far back at once: to the chat's first message (no day) or to the
    // first message at or after `dayStartMs` (a later day's when that day has
    // none). The server only pages back, so pages go back from the oldest
    // message held, into the cache only, until the target; then the window
    // is read from the cache there, and the newer messages follow from the
    // cache as the user scrolls down (the cache holds them unbroken).
    // jumpProgress() tells how many messages came so far. Cancelled, failed
    // or with nothing at or after the day, the window stays as it was.
    enum class Jump { Shown, NothingAfter, Cancelled, Failed, Busy };
    struct JumpResult {
        Jump outcome = Jump::Busy;
        QString messageId;  // Shown: the first message at the target
    };
    QCoro::Task<JumpResult> jumpTo(std::optional<qint64> dayStartMs);
    // Stops a jump at its next page (closing the chat does too).
    void cancelJump() { jumpCancelled_ = true; }
    bool jumping() const { return jumping_; }
    // Messages read into the window at the target.
    static constexpr int kJumpWindow = 100;

    // Live events; those of other chats are ignored.
    void onNewMessage(const ws::NewMessage &e);
    void onGone(const ws::MessageGone &e);
    void onRead(const ws::MessageRead &e);

    // Sending. Text shows at once as pending and goes through the outbox;
    // the others appear when the server's event arrives. Failures of these
    // are thrown (ApiException) for the caller to show. `replyTo` is the id
    // of the message answered, empty for none.
    // `replySender` names the quoted message's sender in the quote (phone).
    Message sendText(const QString &text, const std::optional<Message> &reply,
                     const QStringList &mentions, const QString &replySender = {});
    QCoro::Task<> sendSticker(QString url, QString replyTo = {});
    QCoro::Task<> sendCard(QJsonObject card, QString replyTo = {});
    // Uploads a local file under `kind` ("image", "file") and sends it with
    // `content` and `meta` (the file's name and size).
    QCoro::Task<> sendUpload(QString kind, QString path, std::optional<QString> content,
                             QJsonObject meta, QPointer<UploadControl> control,
                             QString replyTo = {});
    // Uploads a recorded clip as "voice" and sends it with {"duration": seconds}.
    QCoro::Task<> sendVoice(QString path, int seconds, QPointer<UploadControl> control,
                            QString replyTo = {});
    // Tells the peer of a one-to-one chat that this user is typing.
    void sendTyping();
    // What this user does to a message; failures are thrown (ApiException).
    enum class Deletion { ForMe, ForBoth, AsAdmin };
    QCoro::Task<> recall(QString id);
    // Deleted on the server, then here and in the cache; the list's preview follows.
    QCoro::Task<> deleteMessage(QString id, Deletion how);
    // Copies of the messages that can be forwarded, to every target, one by
    // one; a failed copy does not stop the others. A target without its
    // group or peer id counts one failure. `withVoice` lets voice clips go too.
    struct ForwardResult {
        int sent = 0;
        int failed = 0;
    };
    static QCoro::Task<ForwardResult> forward(QList<Message> messages,
                                              QList<ConversationItem> targets,
                                              bool withVoice = false);

    // Sends a failed message again under the same client id.
    void retry(const QString &clientMsgId);

    // Unconfirmed messages, and what happened to them.
    void insertPending(const Message &m);
    void confirmSent(const QString &clientMsgId, const QString &serverId);
    void markFailed(const QString &clientMsgId);
    // Actions this user took: a recall the server accepted, a message removed.
    void setRecalled(const QString &id);
    void removeMessage(const QString &id);
    // The history was cleared: the chat shows nothing until new messages come.
    void clearShown();
    // The list's preview follows the newest message left after a deletion.
    void fixPreviewAfterDelete(const QString &deletedId);

Q_SIGNALS:
    void messagesChanged();
    void stateChanged();  // loading, hasMore
    // A live message of this chat: `added` when it was not shown before.
    void arrived(const Message &m, bool added);
    // The server refused a message typed here; `error` is the reason.
    void sendRefused(const QString &error);
    // A jump's progress: messages fetched so far.
    void jumpProgress(int fetched);

private:
    // Lookups by id and by client id stay O(1) while messages are added at
    // either end; anything else rebuilds them on the next lookup.
    void _reindex() const;
    void _prepend(const Message &m);
    void _replaceAt(int at, const Message &m);
    void _touched(int at);
    void _reset();
    static int windowSize();
    // Keeps the window: drops the newest (or oldest) end beyond windowSize(),
    // whole milliseconds at a time so that a reload by time finds the rest.
    void _trimNewest();
    void _trimOldest();
    bool _appendOlder(QList<Message> fresh);
    // One page back from `cursor` (the newest page without one) that brings
    // something neither held, nor in `known`, nor deleted here, when the
    // server can send it: a second holding more than `limit` messages is
    // asked for again with the largest page, then paged past. Nothing when
    // this session went away meanwhile; a failure is thrown.
    struct BackPage {
        QList<Message> fetched;
        QSet<QString> deleted;
        int limit = 0;
    };
    QCoro::Task<std::optional<BackPage>> _pageBack(std::optional<qint64> cursor, int limit,
                                                   QSet<QString> known);
    // The window at the first cached message after `afterMs`, for a jump.
    JumpResult _showFromCache(qint64 afterMs, bool firstReached, qint64 reachedMs);
    // The first message at or after `dayStartMs` already in the window.
    std::optional<JumpResult> _jumpWithinWindow(std::optional<qint64> dayStartMs) const;
    // Some of `fetched` is neither held nor deleted here.
    bool _bringsNew(const QList<Message> &fetched, const QSet<QString> &deleted,
                    const QSet<QString> &known = {}) const;
    // A page back touches the page only; the newest page merges with all.
    void _mergeOlder(const QList<Message> &fetched, const QSet<QString> &deleted);
    void _mergeNewest(const QList<Message> &fetched, const QSet<QString> &deleted);
    bool _ours(const Message &m, int chatType, const QString &groupId) const;
    void _rewriteQuotes(const QString &id, const QString &text);
    void _onSent(const QString &key, const QString &clientMsgId, const Message &stored);
    void _onRefused(const QString &key, const QString &clientMsgId, const QString &error);
    void _onRequeued(const QString &key, const QString &clientMsgId);
    void _onAllCleared();

    ConversationItem item_;
    QPointer<ConversationState> conversations_;
    std::function<QString()> me_;
    QList<Message> messages_;
    mutable QHash<QString, qint64> idAt_;   // index = value + base_
    mutable QHash<QString, qint64> cidAt_;  // by client id, the same
    mutable qint64 base_ = 0;
    mutable bool indexed_ = false;
    Changes changes_;
    bool loading_ = false;
    bool hasMore_ = true;
    bool hasNewer_ = false;
    bool newestFetched_ = false;  // the server's newest page came in once
    bool jumping_ = false;
    bool jumpCancelled_ = false;
    bool opened_ = false;
    bool closed_ = false;
    int historyRequests_ = 0;
    QSet<QString> readKeys_;  // "message|reader" of group receipts counted
    QList<QMetaObject::Connection> links_;
};

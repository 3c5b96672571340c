#pragma once

#include "models/conversation_item.h"
#include "models/message.h"
#include "models/ws_event.h"
#include "state/chat_session.h"
#include "widgets/message_layout.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class AuthState;
class ConversationState;
enum class WsState;

// Intervals of the open chat; tests shorten them.
struct ChatAreaTimings {
    std::chrono::milliseconds presenceRepaint{30000};
    std::chrono::milliseconds typingShown{3000};
};

// What the chat needs from the timeline it drives. Unset hooks mean "not
// attached": nothing is on screen and scrolling does nothing.
struct ChatScrollHooks {
    std::function<int()> distanceFromBottom;
    std::function<int()> distanceFromTop;
    std::function<bool(const QString &id)> isOnScreen;
    std::function<bool(const QString &id)> hasAnchor;
    std::function<void(const QString &id, int ms)> scrollToMessage;
    std::function<void(int index, int count, int ms)> scrollToFraction;
    std::function<void(int ms)> scrollToBottom;
};

// The composer's input as the chat sees it: the draft is put in at opening
// and kept at closing.
struct ChatInputHooks {
    std::function<QString()> text;
    std::function<void(const QString &text)> setText;
};

// One open conversation of the desktop window: its messages (cache first,
// then the server), paging back, the new-messages divider, read reports, the
// peer's presence and typing, and the WebSocket events that concern it. The
// view (DesktopChatAreaView) draws this state; tests drive it directly.
class DesktopChatArea : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuotePageLimit = 10;  // pages searched for a quoted message
    static constexpr int kBottomAnimMs = 250;
    static constexpr int kNearAnimMs = 200;
    static constexpr int kFocusAnimMs = 300;

    DesktopChatArea(ConversationItem item, ConversationState *convState = nullptr,
                    AuthState *auth = nullptr, QObject *parent = nullptr);
    ~DesktopChatArea() override;

    // Opening and closing; open() runs once, dispose() once (also from the destructor).
    void open();
    void dispose();
    bool closed() const { return closed_; }

    const ConversationItem &item() const { return item_; }
    void setItem(const ConversationItem &item);
    QString convId() const { return item_.id; }
    QString peerId() const { return item_.peerId.value_or(QString()); }
    QString groupId() const { return item_.groupId.value_or(QString()); }
    bool isGroup() const { return item_.kind == QLatin1String("group"); }
    QString currentUserId() const;

    ChatSession *session() const { return session_; }
    const QList<Message> &messages() const { return session_->messages(); }
    int indexOfMessage(const QString &id) const { return session_->indexOf(id); }
    bool loading() const { return session_->loading(); }
    bool hasMore() const { return session_->hasMore(); }
    bool settingsOpen() const { return settingsOpen_; }
    void toggleSettings();
    QList<QString> memberOrder() const { return memberOrder_; }
    QJsonObject memberInfo(const QString &userId) const { return memberInfo_.value(userId); }
    QString peerAvatar() const { return peerAvatar_; }
    int memberCount() const { return memberCount_; }
    int myRole() const { return myRole_; }
    std::optional<qint64> lastSeen() const { return lastSeen_; }
    bool online() const { return online_; }
    int presenceTick() const { return presenceTick_; }
    QString presenceLine() const;
    bool typing() const { return typing_; }
    bool atBottom() const { return atBottom_; }
    int unseenCount() const { return unseenCount_; }
    int seenConnectSeq() const { return seenConnectSeq_; }
    qint64 dividerMs() const { return dividerMs_; }
    int dividerInsertIdx() const;
    int markReadCount() const { return markReads_; }

    // What each bubble is given.
    bool isMine(const Message &m) const;
    QString senderName(const Message &m) const;
    QString senderAvatar(const Message &m) const;  // resolved, loadable
    bool mentionsMe(const Message &m) const;
    BubbleInput bubbleFor(const Message &m) const;
    QList<BubbleInput> bubbles() const;

    // The algorithms (public so that views and tests can run them).
    QCoro::Task<> loadCachedThenHistory();
    QCoro::Task<> loadHistory(std::optional<qint64> beforeMs = std::nullopt);
    QCoro::Task<> loadSenderInfo();
    QCoro::Task<> scrollToMsg(QString id);
    // Goes to the chat's first message (no day) or to the first message at
    // or after `dayStartMs` (ChatSession::jumpTo). Where it landed is told by
    // jumped(); an empty day or a failure by a notice, the chat staying as it was.
    QCoro::Task<ChatSession::Jump> jumpTo(std::optional<qint64> dayStartMs);
    void cancelJump() { session_->cancelJump(); }
    bool jumping() const { return session_->jumping(); }
    // Sends a failed message of mine again under the same client id.
    QCoro::Task<> retry(QString clientMsgId);
    void onScroll();
    void scrollToBottom();
    void scrollToBottomIfNear();
    void markRead();
    // Whether the user can see this chat (its view is not behind another
    // tab). Arrivals are reported read only then; turning visible reports
    // what came in meanwhile.
    void setVisibleToUser(bool on);
    bool visibleToUser() const { return visibleToUser_; }
    // The user is leaving or dissolving this group here: the server's word
    // that it is over closes the chat without telling the user so.
    void setLeavingByChoice() { leavingByChoice_ = true; }
    // A frame as the socket gives it (tests); live frames come decoded.
    void onWs(const QString &type, const QJsonObject &data);

    // The composer (and tests) put unconfirmed messages in and confirm them.
    void insertPending(const Message &m);
    void confirmSent(const QString &clientMsgId, const QString &serverId);
    void markFailed(const QString &clientMsgId);
    // Message actions taken by this user: a recall the server accepted, a
    // message removed from the list, and the list preview's fix-up after it.
    void setRecalled(const QString &id);
    void removeMessage(const QString &id);
    void onMsgDeleted(const QString &deletedId);
    ConversationState *convState() const;

    void setScrollHooks(ChatScrollHooks hooks) { hooks_ = std::move(hooks); }
    void setInputHooks(ChatInputHooks hooks) { input_ = std::move(hooks); }
    ChatAreaTimings &timings() { return timings_; }
    static QHash<QString, qint64> &lastViewedAt();
    static void resetForTests();
    int historyRequestsForTests() const { return session_->historyRequests(); }

Q_SIGNALS:
    void messagesChanged();
    void headerChanged();
    void typingChanged();
    void stateChanged();  // loading, hasMore, atBottom, unseenCount, settingsOpen
    void notice(const QString &text);
    // A jump brought `messageId` (the first message at its target) into the list.
    void jumped(const QString &messageId);
    void jumpProgress(int fetched);
    // The server refused a message typed here (the composer shows it).
    void sendRefused(const QString &error);
    void closeRequested();

private:
    void _animateToIndexAndFocus(int index, const QString &id);
    void _focusWhenAnchored(const QString &id, int triesLeft);
    void _onWsState(WsState state);
    QCoro::Task<> _reloadAfterReconnect();
    void _markReadIfSeen();
    void _onArrived(const Message &m, bool added);
    void _onPresence(const ws::Presence &e);
    void _onTyping(const ws::Typing &e);
    void _onGroupUpdated(const ws::GroupUpdated &e);
    void _onGroupDissolved(const ws::GroupDissolved &e);

    ConversationItem item_;
    QPointer<ConversationState> convState_;
    QPointer<AuthState> auth_;
    ChatSession *session_ = nullptr;
    bool settingsOpen_ = false;
    QHash<QString, QJsonObject> memberInfo_;
    QList<QString> memberOrder_;
    QString peerAvatar_;
    int memberCount_ = 0;
    int myRole_ = 0;
    std::optional<qint64> lastSeen_;
    bool online_ = false;
    int presenceTick_ = 0;
    bool typing_ = false;
    QTimer typingTimer_;
    QTimer presenceTimer_;
    bool atBottom_ = true;
    int unseenCount_ = 0;
    int seenConnectSeq_ = 0;
    qint64 dividerMs_ = 0;
    QList<QMetaObject::Connection> wsLinks_;
    bool opened_ = false;
    bool closed_ = false;
    int markReads_ = 0;
    bool visibleToUser_ = true;
    bool arrivalsPending_ = false;    // messages arrived in this turn
    bool readAfterArrivals_ = false;  // more than one: read again at its end
    bool leavingByChoice_ = false;
    ChatScrollHooks hooks_;
    ChatInputHooks input_;
    ChatAreaTimings timings_;
};

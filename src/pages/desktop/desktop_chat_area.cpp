#include "pages/desktop/desktop_chat_area.h"

#include "models/group_record.h"
#include "models/media_meta.h"
#include "models/member_record.h"
#include "models/user_record.h"
#include "services/api_exception.h"
#include "services/group_service.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/auth_state.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "utils/time_display.h"

#include <QJsonArray>
#include <QTimer>
#include <algorithm>

QHash<QString, qint64> &DesktopChatArea::lastViewedAt() {
    static QHash<QString, qint64> map;
    return map;
}

void DesktopChatArea::resetForTests() {
    lastViewedAt().clear();
}

DesktopChatArea::DesktopChatArea(ConversationItem item, ConversationState *convState,
                                 AuthState *auth, QObject *parent)
    : QObject(parent), item_(std::move(item)), convState_(convState), auth_(auth) {
    session_ = new ChatSession(
        item_, convState, [this] { return currentUserId(); }, this);
    connect(session_, &ChatSession::messagesChanged, this, &DesktopChatArea::messagesChanged);
    connect(session_, &ChatSession::stateChanged, this, &DesktopChatArea::stateChanged);
    connect(session_, &ChatSession::arrived, this, &DesktopChatArea::_onArrived);
    connect(session_, &ChatSession::sendRefused, this, &DesktopChatArea::sendRefused);
    connect(session_, &ChatSession::jumpProgress, this, &DesktopChatArea::jumpProgress);
    typingTimer_.setSingleShot(true);
    connect(&typingTimer_, &QTimer::timeout, this, [this] {
        typing_ = false;
        Q_EMIT typingChanged();
    });
    connect(&presenceTimer_, &QTimer::timeout, this, [this] {
        ++presenceTick_;
        Q_EMIT headerChanged();
    });
}

DesktopChatArea::~DesktopChatArea() {
    dispose();
}

void DesktopChatArea::setItem(const ConversationItem &item) {
    item_ = item;
    session_->setItem(item);
    Q_EMIT headerChanged();
}

QString DesktopChatArea::currentUserId() const {
    if (auth_ && auth_->id() && !auth_->id()->isEmpty()) {
        return *auth_->id();
    }
    return TokenStore::userId().value_or(QString());
}

void DesktopChatArea::open() {
    if (opened_) {
        return;
    }
    opened_ = true;
    dividerMs_ = lastViewedAt().value(item_.id, 0);
    lastViewedAt().insert(item_.id, TimeDisplay::nowMs());
    startDetached(loadCachedThenHistory(), "[chat] ");
    startDetached(loadSenderInfo(), "[presence] ");
    // The session first: a new message is in the list before the chat reacts to it.
    session_->open();
    WsEvents &events = WsEvents::instance();
    WsClient &ws = WsClient::instance();
    wsLinks_ = {
        connect(&events, &WsEvents::presence, this, &DesktopChatArea::_onPresence),
        connect(&events, &WsEvents::typing, this, &DesktopChatArea::_onTyping),
        connect(&events, &WsEvents::groupUpdated, this, &DesktopChatArea::_onGroupUpdated),
        connect(&events, &WsEvents::groupDissolved, this, &DesktopChatArea::_onGroupDissolved),
        connect(&ws, &WsClient::stateChanged, this, &DesktopChatArea::_onWsState),
    };
    seenConnectSeq_ = ws.connectSeq();
    if (convState_ && input_.text && input_.setText && input_.text().isEmpty()) {
        const std::optional<QString> draft = convState_->draftFor(groupId(), peerId());
        if (draft && !draft->isEmpty()) {
            input_.setText(*draft);
        }
    }
    markRead();
    if (!isGroup()) {
        presenceTimer_.start(timings_.presenceRepaint);
    }
}

void DesktopChatArea::dispose() {
    if (closed_) {
        return;
    }
    closed_ = true;
    session_->close();
    for (const QMetaObject::Connection &c : std::as_const(wsLinks_)) {
        disconnect(c);
    }
    wsLinks_.clear();
    if (opened_ && convState_ && input_.text) {
        convState_->setDraft(groupId(), peerId(), input_.text());
    }
    typingTimer_.stop();
    presenceTimer_.stop();
}

void DesktopChatArea::_onWsState(WsState state) {
    if (closed_ || state != WsState::connected) {
        return;
    }
    const int seq = WsClient::instance().connectSeq();
    if (seq != seenConnectSeq_) {
        seenConnectSeq_ = seq;
        startDetached(_reloadAfterReconnect(), "[chat] ");
    }
}

QCoro::Task<> DesktopChatArea::_reloadAfterReconnect() {
    QPointer<DesktopChatArea> self(this);
    co_await loadHistory(std::nullopt);
    if (self && !self->closed_) {
        self->_markReadIfSeen();
    }
}

void DesktopChatArea::toggleSettings() {
    settingsOpen_ = !settingsOpen_;
    Q_EMIT stateChanged();
}

QString DesktopChatArea::presenceLine() const {
    return isGroup() ? QString() : formatLastSeen(lastSeen_, online_);
}

int DesktopChatArea::dividerInsertIdx() const {
    if (dividerMs_ <= 0) {
        return -1;
    }
    // New are the others' messages since the last viewing and since my own
    // latest word (what I answered, I had read). The divider goes below the
    // first message, newest first, that is old or mine.
    const QList<Message> &messages = session_->messages();
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages.at(i);
        if (m.createdAt <= dividerMs_ || isMine(m)) {
            return i == 0 ? -1 : i;
        }
    }
    return -1;
}

bool DesktopChatArea::isMine(const Message &m) const {
    const QString me = currentUserId();
    return !me.isEmpty() && m.fromUser == me;
}

QString DesktopChatArea::senderName(const Message &m) const {
    if (isMine(m)) {
        return auth_ ? auth_->nickname().value_or(QString()) : QString();
    }
    QString nick = UserRecord(memberInfo_.value(m.fromUser)).nickname();
    if (!nick.isEmpty()) {
        return nick;
    }
    const QString fromMeta = m.meta ? MediaMeta(*m.meta).senderName() : QString();
    return fromMeta.isEmpty() ? item_.name : fromMeta;
}

QString DesktopChatArea::senderAvatar(const Message &m) const {
    if (isMine(m)) {
        return UploadService::resolve(auth_ ? auth_->avatarUrl() : std::nullopt);
    }
    QString url = UserRecord(memberInfo_.value(m.fromUser)).avatarUrl();
    if (url.isEmpty() && m.meta) {
        url = MediaMeta(*m.meta).senderAvatar();
    }
    if (url.isEmpty()) {
        url = peerAvatar_;
    }
    if (url.isEmpty()) {
        url = item_.avatar.value_or(QString());
    }
    return UploadService::resolve(url);
}

bool DesktopChatArea::mentionsMe(const Message &m) const {
    if (isMine(m) || !m.mentions) {
        return false;
    }
    const QString me = currentUserId();
    return (!me.isEmpty() && m.mentions->contains(me)) ||
           m.mentions->contains(QStringLiteral("all"));
}

BubbleInput DesktopChatArea::bubbleFor(const Message &m) const {
    return BubbleInput{m, isGroup(), isMine(m), senderName(m), senderAvatar(m), mentionsMe(m)};
}

QList<BubbleInput> DesktopChatArea::bubbles() const {
    QList<BubbleInput> out;
    const QList<Message> &messages = session_->messages();
    out.reserve(messages.size());
    for (const Message &m : messages) {
        out.append(bubbleFor(m));
    }
    return out;
}

void DesktopChatArea::markRead() {
    ++markReads_;
    if (convState_) {
        convState_->markRead(item_.id);
    }
}

void DesktopChatArea::_markReadIfSeen() {
    if (visibleToUser_) {
        markRead();
    }
}

void DesktopChatArea::setVisibleToUser(bool on) {
    if (visibleToUser_ == on) {
        return;
    }
    visibleToUser_ = on;
    if (on && !closed_) {
        markRead();
    }
}

QCoro::Task<> DesktopChatArea::loadCachedThenHistory() {
    session_->loadCached();
    co_await session_->loadHistory(std::nullopt);
}

QCoro::Task<> DesktopChatArea::loadHistory(std::optional<qint64> beforeMs) {
    if (closed_) {
        co_return;
    }
    co_await session_->loadHistory(beforeMs);
}

QCoro::Task<ChatSession::Jump> DesktopChatArea::jumpTo(std::optional<qint64> dayStartMs) {
    QPointer<DesktopChatArea> self(this);
    if (closed_) {
        co_return ChatSession::Jump::Cancelled;
    }
    const ChatSession::JumpResult r = co_await session_->jumpTo(dayStartMs);
    if (!self || closed_) {
        co_return ChatSession::Jump::Cancelled;
    }
    switch (r.outcome) {
        case ChatSession::Jump::Shown:
            Q_EMIT jumped(r.messageId);
            break;
        case ChatSession::Jump::NothingAfter:
            Q_EMIT notice(dayStartMs ? QStringLiteral("该日期之后没有消息")
                                     : QStringLiteral("还没有聊天记录"));
            break;
        case ChatSession::Jump::Failed:
            Q_EMIT notice(QStringLiteral("加载聊天记录失败，请稍后重试"));
            break;
        case ChatSession::Jump::Busy:
            Q_EMIT notice(QStringLiteral("正在加载聊天记录，请稍后再试"));
            break;
        case ChatSession::Jump::Cancelled:
            break;
    }
    co_return r.outcome;
}

QCoro::Task<> DesktopChatArea::loadSenderInfo() {
    QPointer<DesktopChatArea> self(this);
    const QString me = currentUserId();
    if (isGroup() && !groupId().isEmpty()) {
        auto members = [](QString g) -> QCoro::Task<std::optional<QList<QJsonObject>>> {
            try {
                co_return co_await GroupService::members(g);
            } catch (const std::exception &e) {
                qInfo().noquote() << "[presence] members failed:" << e.what();
                co_return std::nullopt;
            }
        };
        auto detail = [](QString g) -> QCoro::Task<std::optional<QJsonObject>> {
            try {
                co_return co_await GroupService::detail(g);
            } catch (const std::exception &e) {
                qInfo().noquote() << "[presence] detail failed:" << e.what();
                co_return std::nullopt;
            }
        };
        auto membersTask = members(groupId());
        auto detailTask = detail(groupId());
        const std::optional<QList<QJsonObject>> list = co_await std::move(membersTask);
        const std::optional<QJsonObject> info = co_await std::move(detailTask);
        if (!self || closed_) {
            co_return;
        }
        if (!list && !info) {
            co_return;
        }
        const QList<QJsonObject> records = list.value_or(QList<QJsonObject>());
        const std::optional<int> n =
            info ? GroupRecord::fromReply(*info).memberCount() : std::nullopt;
        memberCount_ = n ? *n : int(records.size());
        myRole_ = int(MemberRecord::roleIn(records, me));
        for (const QJsonObject &r : records) {
            const MemberRecord member(r);
            const QString id = member.id().trimmed();
            if (id.isEmpty()) {
                continue;
            }
            if (!memberInfo_.contains(id)) {
                memberOrder_.append(id);
            }
            memberInfo_.insert(id, UserRecord::make(member.nickname(), member.avatarUrl()).json());
        }
        Q_EMIT headerChanged();
        Q_EMIT messagesChanged();
        co_return;
    }
    if (peerId().isEmpty()) {
        co_return;
    }
    try {
        QString peer = peerId();
        const std::optional<UserRecord> u = co_await UserService::profile(std::move(peer));
        if (!self || closed_ || !u) {
            co_return;
        }
        if (!memberInfo_.contains(peerId())) {
            memberOrder_.append(peerId());
        }
        memberInfo_.insert(peerId(), UserRecord::make(u->nickname(), u->avatarUrl()).json());
        peerAvatar_ = u->avatarUrl();
        if (const std::optional<qint64> seen = u->lastSeenMs()) {
            lastSeen_ = *seen;
        }
        online_ = u->online();
        ++presenceTick_;
        Q_EMIT headerChanged();
        Q_EMIT messagesChanged();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[presence] profile failed:" << e.what();
    }
}

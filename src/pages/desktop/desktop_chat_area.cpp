#include "pages/desktop/desktop_chat_area.h"

#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/group_service.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "utils/time_display.h"

#include <QJsonArray>
#include <QTimer>
#include <algorithm>

namespace {

QString textOf(const QJsonObject &o, const char *key) {
    return json::text(o.value(QLatin1String(key))).trimmed();
}

}  // namespace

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
    WsClient &ws = WsClient::instance();
    wsHandler_ = ws.addHandler(
        this, [this](const QString &type, const QJsonObject &data) { onWs(type, data); });
    seenConnectSeq_ = ws.connectSeq();
    wsState_ = connect(&ws, &WsClient::stateChanged, this, &DesktopChatArea::_onWsState);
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
    if (wsHandler_ != 0) {
        WsClient::instance().removeHandler(wsHandler_);
        wsHandler_ = 0;
    }
    disconnect(wsState_);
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
        self->markRead();
    }
}

void DesktopChatArea::toggleSettings() {
    settingsOpen_ = !settingsOpen_;
    Q_EMIT stateChanged();
}

QString DesktopChatArea::presenceLine() const {
    return isGroup() ? QString() : formatLastSeen(lastSeen_, online_);
}

int DesktopChatArea::indexOfMessage(const QString &id) const {
    if (id.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < messages_.size(); ++i) {
        if (messages_.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

int DesktopChatArea::_indexByClientId(const QString &cid) const {
    if (cid.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < messages_.size(); ++i) {
        if (messages_.at(i).clientMsgId.value_or(QString()) == cid) {
            return i;
        }
    }
    return -1;
}

int DesktopChatArea::dividerInsertIdx() const {
    if (dividerMs_ <= 0) {
        return -1;
    }
    for (int i = 0; i < messages_.size(); ++i) {
        if (messages_.at(i).createdAt <= dividerMs_) {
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
    QString nick = json::optText(memberInfo_.value(m.fromUser), u"nickname").value_or(QString());
    if (!nick.isEmpty()) {
        return nick;
    }
    const QString fromMeta =
        m.meta ? json::optText(*m.meta, u"sender_name").value_or(QString()) : QString();
    return fromMeta.isEmpty() ? item_.name : fromMeta;
}

QString DesktopChatArea::senderAvatar(const Message &m) const {
    if (isMine(m)) {
        return UploadService::resolve(auth_ ? auth_->avatarUrl() : std::nullopt);
    }
    QString url = json::optText(memberInfo_.value(m.fromUser), u"avatar_url").value_or(QString());
    if (url.isEmpty() && m.meta) {
        url = json::optText(*m.meta, u"sender_avatar").value_or(QString());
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
    out.reserve(messages_.size());
    for (const Message &m : messages_) {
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

QCoro::Task<> DesktopChatArea::loadCachedThenHistory() {
    QPointer<DesktopChatArea> self(this);
    const QList<Message::Row> rows = LocalDB::instance().messagesForConversation(item_.id);
    QList<Message> cached;
    cached.reserve(rows.size());
    for (const Message::Row &r : rows) {
        cached.append(Message::fromRow(r));
    }
    messages_ = std::move(cached);
    Q_EMIT messagesChanged();
    co_await loadHistory(std::nullopt);
    (void)self;
}

QCoro::Task<> DesktopChatArea::loadHistory(std::optional<qint64> beforeMs) {
    if (loading_ || closed_) {
        co_return;
    }
    QPointer<DesktopChatArea> self(this);
    loading_ = true;
    ++historyRequests_;
    Q_EMIT stateChanged();
    try {
        const int chatType = isGroup() ? 2 : 1;
        QString gid = groupId();
        QString pid = peerId();
        QList<QJsonObject> page = co_await MessageService::history(beforeMs, chatType, gid, pid);
        if (!self) {
            co_return;
        }
        if (page.isEmpty()) {
            if (beforeMs) {
                hasMore_ = false;
            }
        } else {
            QList<Message> fetched;
            fetched.reserve(page.size());
            for (const QJsonObject &o : page) {
                fetched.append(Message::fromJson(o));
            }
            const QSet<QString> deleted = LocalDB::instance().deletedMessageIds(item_.id);
            // Merged against the list of this moment: events that arrived during the
            // request are kept, fetched messages win by id.
            QList<Message> merged = messages_;
            QHash<QString, int> at;
            for (int i = 0; i < merged.size(); ++i) {
                at.insert(merged.at(i).id, i);
            }
            if (!beforeMs && fetched.size() >= MessageService::kHistoryPageSize) {
                const bool overlap =
                    std::any_of(fetched.cbegin(), fetched.cend(),
                                [&](const Message &m) { return at.contains(m.id); });
                const bool anySent =
                    std::any_of(merged.cbegin(), merged.cend(),
                                [](const Message &m) { return m.status == Message::Sent; });
                if (!overlap && anySent) {
                    // The cache is older than the newest page: drop it and page
                    // the older history from the server instead.
                    QList<Message> kept;
                    for (const Message &m : merged) {
                        if (m.status != Message::Sent) {
                            kept.append(m);
                        }
                    }
                    merged = std::move(kept);
                    at.clear();
                    for (int i = 0; i < merged.size(); ++i) {
                        at.insert(merged.at(i).id, i);
                    }
                    hasMore_ = true;
                }
            }
            // The server rounds "before" to whole seconds and sends the cursor's
            // second again: a page back with nothing new is the end as well.
            if (beforeMs && std::none_of(fetched.cbegin(), fetched.cend(), [&](const Message &m) {
                    return !at.contains(m.id) && !deleted.contains(m.id);
                })) {
                hasMore_ = false;
            }
            QList<Message::Row> rows;
            rows.reserve(fetched.size());
            for (Message &m : fetched) {
                m.conversationId = item_.id;
                rows.append(m.toRow());
                if (deleted.contains(m.id)) {
                    continue;
                }
                if (const auto it = at.constFind(m.id); it != at.cend()) {
                    merged[it.value()] = m;
                } else {
                    at.insert(m.id, int(merged.size()));
                    merged.append(m);
                }
            }
            LocalDB::instance().upsertMessages(rows);
            std::stable_sort(merged.begin(), merged.end(), [](const Message &a, const Message &b) {
                return a.createdAt > b.createdAt;
            });
            messages_ = std::move(merged);
            Q_EMIT messagesChanged();
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "[chat] history failed:" << e.what();
    }
    if (self) {
        loading_ = false;
        Q_EMIT stateChanged();
    }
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
        const QJsonObject group = info ? GroupService::groupOf(*info) : QJsonObject();
        const QJsonValue count = group.value(QStringLiteral("member_count"));
        const std::optional<qint64> n = json::optInteger(count);
        memberCount_ = n ? int(*n) : int(records.size());
        myRole_ = int(GroupService::roleIn(records, me));
        for (const QJsonObject &r : records) {
            const QString id = textOf(r, "id");
            if (id.isEmpty()) {
                continue;
            }
            if (!memberInfo_.contains(id)) {
                memberOrder_.append(id);
            }
            memberInfo_.insert(id,
                               QJsonObject{{"nickname", r.value(QStringLiteral("nickname"))},
                                           {"avatar_url", r.value(QStringLiteral("avatar_url"))}});
        }
        Q_EMIT headerChanged();
        Q_EMIT messagesChanged();
        co_return;
    }
    if (peerId().isEmpty()) {
        co_return;
    }
    try {
        const QString path = QStringLiteral("/user/") + ApiClient::seg(peerId());
        const QJsonValue v = co_await ApiClient::instance().get(path);
        if (!self || closed_ || !v.isObject()) {
            co_return;
        }
        const QJsonObject u = v.toObject();
        if (!memberInfo_.contains(peerId())) {
            memberOrder_.append(peerId());
        }
        memberInfo_.insert(peerId(),
                           QJsonObject{{"nickname", u.value(QStringLiteral("nickname"))},
                                       {"avatar_url", u.value(QStringLiteral("avatar_url"))}});
        peerAvatar_ = json::optText(u, u"avatar_url").value_or(QString());
        const QJsonValue seen = u.value(QStringLiteral("last_seen"));
        if (seen.isDouble()) {
            lastSeen_ = qint64(seen.toDouble());
        }
        online_ = u.value(QStringLiteral("online")).toBool();
        ++presenceTick_;
        Q_EMIT headerChanged();
        Q_EMIT messagesChanged();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[presence] profile failed:" << e.what();
    }
}

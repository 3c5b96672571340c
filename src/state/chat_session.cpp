#include "state/chat_session.h"

#include "models/card_record.h"
#include "models/quote_record.h"
#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "utils/message_actions.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <algorithm>

ChatSession::ChatSession(ConversationItem item, ConversationState *conversations,
                         std::function<QString()> me, QObject *parent)
    : QObject(parent), item_(std::move(item)), conversations_(conversations), me_(std::move(me)) {
    // What becomes of messages sent from here matters from the first one on,
    // also before the chat listens to live events.
    MessageStore &store = MessageStore::instance();
    links_ = {
        connect(&store, &MessageStore::sent, this, &ChatSession::_onSent),
        connect(&store, &MessageStore::refused, this, &ChatSession::_onRefused),
        connect(&store, &MessageStore::requeued, this, &ChatSession::_onRequeued),
    };
}

ChatSession::~ChatSession() {
    close();
}

void ChatSession::open() {
    if (opened_ || closed_) {
        return;
    }
    opened_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    links_ += {
        connect(&events, &WsEvents::newMessage, this, &ChatSession::onNewMessage),
        connect(&events, &WsEvents::messageGone, this, &ChatSession::onGone),
        connect(&events, &WsEvents::messageRead, this, &ChatSession::onRead),
    };
}

void ChatSession::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    for (const QMetaObject::Connection &c : std::as_const(links_)) {
        disconnect(c);
    }
    links_.clear();
}

int ChatSession::indexOf(const QString &id) const {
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

int ChatSession::indexByClientId(const QString &cid) const {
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

// ---- loading

void ChatSession::loadCached() {
    messages_ = MessageStore::instance().cachedMessages(key(), groupId(), peerId());
    Q_EMIT messagesChanged();
}

QCoro::Task<> ChatSession::loadHistory(std::optional<qint64> beforeMs) {
    if (loading_ || closed_) {
        co_return;
    }
    QPointer<ChatSession> self(this);
    loading_ = true;
    ++historyRequests_;
    Q_EMIT stateChanged();
    try {
        const int chatType = isGroup() ? 2 : 1;
        QString gid = groupId();
        QString pid = peerId();
        QList<QJsonObject> page =
            co_await MessageService::history(beforeMs, chatType, std::move(gid), std::move(pid));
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
                fetched.last().conversationId = item_.id;
            }
            MessageStore &store = MessageStore::instance();
            store.flush();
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
            store.putNow(fetched);
            for (const Message &m : fetched) {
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

// ---- live events

bool ChatSession::_ours(const Message &m, int chatType, const QString &gid) const {
    if (isGroup()) {
        return chatType == 2 && !gid.isEmpty() && gid == groupId();
    }
    if (chatType != 1 || !gid.isEmpty() || peerId().isEmpty()) {
        return false;
    }
    const QString me = me_ ? me_() : QString();
    const QString to = m.toUser.value_or(QString());
    return (m.fromUser == peerId() && (to.isEmpty() || to == me)) ||
           (!me.isEmpty() && m.fromUser == me && to == peerId());
}

void ChatSession::onNewMessage(const ws::NewMessage &e) {
    if (closed_ || !_ours(e.message, e.chatType, e.groupId.trimmed())) {
        return;
    }
    Message m = e.message;
    m.conversationId = item_.id;
    int at = indexOf(m.id);
    if (at < 0) {
        at = indexByClientId(m.clientMsgId.value_or(QString()));
    }
    const bool added = at < 0;
    if (added) {
        messages_.prepend(m);
    } else {
        // The server's echo of my own send replaces the unconfirmed copy.
        messages_[at] = m;
    }
    MessageStore::instance().put(m);
    Q_EMIT messagesChanged();
    Q_EMIT arrived(m, added);
}

void ChatSession::_rewriteQuotes(const QString &id, const QString &text) {
    for (Message &m : messages_) {
        if (m.replyTo && QuoteRecord(*m.replyTo).id() == id) {
            m.replyTo = QuoteRecord(*m.replyTo).replacedBy(text).json();
        }
    }
}

void ChatSession::onGone(const ws::MessageGone &e) {
    if (closed_) {
        return;
    }
    MessageStore &store = MessageStore::instance();
    const int at = indexOf(e.id);
    if (e.kind == ws::MessageGone::Recalled) {
        if (at >= 0) {
            messages_[at].recalled = true;
        }
        _rewriteQuotes(e.id, QStringLiteral("消息已撤回"));
        store.markRecalled(e.id);
    } else {
        if (at >= 0) {
            messages_.removeAt(at);
        }
        _rewriteQuotes(e.id, QStringLiteral("消息已删除"));
        store.markDeleted(e.id, item_.id);
        fixPreviewAfterDelete(e.id);
    }
    Q_EMIT messagesChanged();
}

void ChatSession::onRead(const ws::MessageRead &e) {
    if (closed_) {
        return;
    }
    const QSet<QString> ids(e.messageIds.cbegin(), e.messageIds.cend());
    const QString reader = e.readerId.value_or(QString());
    bool changed = false;
    for (Message &m : messages_) {
        if (!ids.contains(m.id)) {
            continue;
        }
        if (e.chatType == 2 && !reader.isEmpty()) {
            const QString k = m.id + QLatin1Char('|') + reader;
            if (!readKeys_.contains(k)) {
                readKeys_.insert(k);
                ++m.readCount;
                changed = true;
            }
        } else if (!m.readByPeer) {
            m.readByPeer = true;
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT messagesChanged();
    }
}

void ChatSession::fixPreviewAfterDelete(const QString &deletedId) {
    if (closed_ || !conversations_) {
        return;
    }
    if (messages_.isEmpty()) {
        conversations_->onMessageDeleted(item_.id, deletedId, std::nullopt, std::nullopt,
                                         std::nullopt);
    } else {
        const Message &top = messages_.first();
        conversations_->onMessageDeleted(item_.id, deletedId, top.id, top.previewText(),
                                         top.createdAt);
    }
}

// ---- unconfirmed messages

void ChatSession::insertPending(const Message &m) {
    messages_.prepend(m);
    Q_EMIT messagesChanged();
}

void ChatSession::confirmSent(const QString &clientMsgId, const QString &serverId) {
    const int at = indexByClientId(clientMsgId);
    if (at < 0 || serverId.isEmpty()) {
        return;
    }
    messages_[at] = messages_.at(at).copyWith({.id = serverId, .status = int(Message::Sent)});
    Q_EMIT messagesChanged();
}

void ChatSession::markFailed(const QString &clientMsgId) {
    const int at = indexByClientId(clientMsgId);
    if (at >= 0) {
        messages_[at].status = Message::Failed;
        Q_EMIT messagesChanged();
    }
}

void ChatSession::setRecalled(const QString &id) {
    const int at = indexOf(id);
    if (at >= 0) {
        messages_[at] = messages_.at(at).copyWith({.recalled = true});
        Q_EMIT messagesChanged();
    }
}

void ChatSession::removeMessage(const QString &id) {
    const int at = indexOf(id);
    if (at >= 0) {
        messages_.removeAt(at);
        Q_EMIT messagesChanged();
    }
}

void ChatSession::_onSent(const QString &key, const QString &clientMsgId, const Message &stored) {
    if (key == item_.id) {
        confirmSent(clientMsgId, stored.id);
    }
}

void ChatSession::_onRefused(const QString &key, const QString &clientMsgId, const QString &error) {
    if (key != item_.id || indexByClientId(clientMsgId) < 0) {
        return;
    }
    markFailed(clientMsgId);
    Q_EMIT sendRefused(error);
}

void ChatSession::_onRequeued(const QString &key, const QString &clientMsgId) {
    const int at = key == item_.id ? indexByClientId(clientMsgId) : -1;
    if (at >= 0 && messages_.at(at).status == Message::Failed) {
        messages_[at].status = Message::Sending;
        Q_EMIT messagesChanged();
    }
}

// ---- sending

Message ChatSession::sendText(const QString &text, const std::optional<Message> &reply,
                              const QStringList &mentions) {
    const QString cid = MessageService::newClientMsgId();
    Message m;
    m.id = QStringLiteral("tmp_") + cid;
    m.clientMsgId = cid;
    m.conversationId = item_.id;
    m.fromUser = me_ ? me_() : QString();
    if (isGroup()) {
        m.groupId = groupId();
    } else {
        m.toUser = peerId();
    }
    m.kind = QStringLiteral("text");
    m.content = text;
    if (reply) {
        m.replyTo = QuoteRecord::of(*reply).json();
    }
    if (!mentions.isEmpty()) {
        m.mentions = mentions;
    }
    m.createdAt = QDateTime::currentMSecsSinceEpoch();
    m.status = Message::Sending;
    insertPending(m);
    MessageStore::instance().enqueue(m, isGroup() ? groupId() : peerId(), isGroup());
    return m;
}

QCoro::Task<> ChatSession::recall(QString id) {
    QPointer<ChatSession> self(this);
    QString mid = id;
    co_await MessageService::recall(std::move(mid));
    if (self && !self->closed_) {
        self->setRecalled(id);
    }
}

QCoro::Task<> ChatSession::deleteMessage(QString id, Deletion how) {
    QPointer<ChatSession> self(this);
    QString mid = id;
    switch (how) {
        case Deletion::AsAdmin:
            co_await MessageService::adminDelete(std::move(mid));
            break;
        case Deletion::ForBoth:
            co_await MessageService::deleteBoth(std::move(mid));
            break;
        case Deletion::ForMe:
            co_await MessageService::deleteSelf(std::move(mid));
            break;
    }
    if (!self || self->closed_) {
        co_return;
    }
    self->removeMessage(id);
    if (!MessageStore::instance().markDeleted(id, self->key())) {
        throw ApiException(-1, QStringLiteral("本地缓存写入失败"));
    }
    self->fixPreviewAfterDelete(id);
}

QCoro::Task<> ChatSession::forward(QList<Message> messages, QList<ConversationItem> targets) {
    for (const ConversationItem &t : targets) {
        const bool toGroup = t.kind == QLatin1String("group");
        for (const Message &m : messages) {
            if (!MessageActions::forwardable(m)) {
                continue;
            }
            SendOptions opts;
            opts.toGroup = toGroup;
            opts.mediaUrl = m.mediaUrl;
            opts.meta = m.meta;
            std::optional<QString> content = m.content;
            QString kind = m.kind;
            QString target = toGroup ? t.groupId.value_or(QString()) : t.peerId.value_or(QString());
            try {
                co_await MessageService::send(std::move(content), std::move(kind),
                                              std::move(target), std::move(opts));
            } catch (const std::exception &e) {
                qInfo().noquote() << "[chat] a forwarded copy failed:" << e.what();
            }
        }
    }
}

void ChatSession::sendTyping() {
    if (!isGroup() && !peerId().isEmpty()) {
        WsClient::instance().send(QStringLiteral("typing"),
                                  QJsonObject{{QStringLiteral("to"), peerId()}});
    }
}

void ChatSession::retry(const QString &clientMsgId) {
    const int at = indexByClientId(clientMsgId);
    if (at < 0 || messages_.at(at).status != Message::Failed) {
        return;
    }
    messages_[at].status = Message::Sending;
    Q_EMIT messagesChanged();
    MessageStore &store = MessageStore::instance();
    if (!store.retry(clientMsgId)) {
        // Not in the outbox (failed before it existed): it goes in now.
        Message m = messages_.at(at);
        m.conversationId = item_.id;
        store.enqueue(m, isGroup() ? groupId() : peerId(), isGroup());
    }
}

namespace {

QCoro::Task<> sendTo(QString target, bool toGroup, std::optional<QString> content, QString kind,
                     std::optional<QString> mediaUrl, std::optional<QJsonObject> meta) {
    SendOptions opts;
    opts.toGroup = toGroup;
    opts.mediaUrl = std::move(mediaUrl);
    opts.meta = std::move(meta);
    co_await MessageService::send(std::move(content), std::move(kind), std::move(target),
                                  std::move(opts));
}

}  // namespace

// Arguments of a co_await are named locals moved in: g++ 12 destroys
// temporaries of a co_await expression twice.

QCoro::Task<> ChatSession::sendSticker(QString url) {
    QString target = isGroup() ? groupId() : peerId();
    std::optional<QString> content = QString();
    QString kind = QStringLiteral("image");
    std::optional<QString> media = std::move(url);
    co_await sendTo(std::move(target), isGroup(), std::move(content), std::move(kind),
                    std::move(media), std::nullopt);
}

QCoro::Task<> ChatSession::sendCard(QJsonObject card) {
    QString target = isGroup() ? groupId() : peerId();
    std::optional<QString> content = CardRecord(card).nickname();
    QString kind = QStringLiteral("card");
    std::optional<QJsonObject> meta = std::move(card);
    co_await sendTo(std::move(target), isGroup(), std::move(content), std::move(kind), std::nullopt,
                    std::move(meta));
}

QCoro::Task<> ChatSession::sendVoice(QString path, int seconds, QPointer<UploadControl> control) {
    QString target = isGroup() ? groupId() : peerId();
    const bool toGroup = isGroup();
    QString kind = QStringLiteral("voice");
    QString uploadKind = kind;
    const QString url =
        co_await UploadService::upload(std::move(uploadKind), std::move(path), std::move(control));
    if (url.isEmpty()) {
        throw ApiException(-1, QStringLiteral("上传失败"));
    }
    std::optional<QString> media = url;
    std::optional<QJsonObject> info = QJsonObject{{QStringLiteral("duration"), seconds}};
    std::optional<QString> content;
    co_await sendTo(std::move(target), toGroup, std::move(content), std::move(kind),
                    std::move(media), std::move(info));
}

QCoro::Task<> ChatSession::sendUpload(QString kind, QString path, std::optional<QString> content,
                                      QJsonObject meta, QPointer<UploadControl> control) {
    // Taken now: the chat may close while the file uploads.
    QString target = isGroup() ? groupId() : peerId();
    const bool toGroup = isGroup();
    QString uploadKind = kind;
    const QString url =
        co_await UploadService::upload(std::move(uploadKind), std::move(path), std::move(control));
    if (url.isEmpty()) {
        throw ApiException(-1, QStringLiteral("上传返回空 url"));
    }
    std::optional<QString> media = url;
    std::optional<QJsonObject> info = std::move(meta);
    co_await sendTo(std::move(target), toGroup, std::move(content), std::move(kind),
                    std::move(media), std::move(info));
}

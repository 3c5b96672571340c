#include "state/message_store.h"

#include "models/quote_record.h"
#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <algorithm>

namespace {

QString encodeEntry(const Message &m, const QString &target, bool toGroup) {
    const QJsonObject o{{QStringLiteral("message"), m.toJson()},
                        {QStringLiteral("target"), target},
                        {QStringLiteral("to_group"), toGroup}};
    return QString::fromUtf8(json::compact(o));
}

}  // namespace

MessageStore &MessageStore::instance() {
    static auto *store = new MessageStore;  // lives until the process ends
    return *store;
}

MessageStore::MessageStore() {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &MessageStore::flush);
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MessageStore::pump);
}

void MessageStore::attach(ConversationState *conversations) {
    conversations_ = conversations;
}

void MessageStore::bind() {
    if (bound_) {
        return;
    }
    bound_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    connect(&events, &WsEvents::newMessage, this, &MessageStore::_onNewMessage);
    connect(&events, &WsEvents::messageGone, this, &MessageStore::_onGone);
    connect(&WsClient::instance(), &WsClient::stateChanged, this, &MessageStore::_onWsState);
}

// ---- cache

void MessageStore::put(const Message &m) {
    if (m.id.isEmpty() || m.status != Message::Sent) {
        return;  // unconfirmed messages live in the outbox
    }
    // A second write of the same message in this turn replaces the first.
    if (const auto it = queuedAt_.constFind(m.id); it != queuedAt_.cend()) {
        queued_[it.value()] = m.toRow();
        return;
    }
    if (queued_.isEmpty()) {
        queuedFor_ = TokenStore::userId();
    }
    queuedAt_.insert(m.id, queued_.size());
    queued_.append(m.toRow());
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void MessageStore::putNow(const QList<Message> &messages) {
    flush();
    QList<Message::Row> rows;
    rows.reserve(messages.size());
    for (const Message &m : messages) {
        if (!m.id.isEmpty() && m.status == Message::Sent) {
            rows.append(m.toRow());
        }
    }
    LocalDB::instance().upsertMessages(rows);
}

void MessageStore::markRecalled(const QString &id) {
    // Rare and final: written now, after what was queued before it.
    flush();
    LocalDB::instance().markRecalled(id);
}

bool MessageStore::markDeleted(const QString &id, const QString &conversationKey) {
    flush();
    return LocalDB::instance().markDeleted(id, conversationKey);
}

void MessageStore::flush() {
    flushTimer_.stop();
    if (queued_.isEmpty()) {
        return;
    }
    const QList<Message::Row> rows = std::move(queued_);
    queued_.clear();
    queuedAt_.clear();
    if (TokenStore::userId() != queuedFor_) {
        // Signed out (or another user signed in) since: the cache was emptied
        // for the next user and must not get the last one's messages back.
        return;
    }
    // One transaction; a row that cannot be written does not hold back the
    // others (the server still has it).
    LocalDB &db = LocalDB::instance();
    db.batch([&] {
        for (const Message::Row &r : rows) {
            db.upsertMessage(r);
        }
        return true;
    });
}

void MessageStore::fileUnkeyed() {
    flush();
    if (!conversations_) {
        return;
    }
    const QString me = TokenStore::userId().value_or(QString());
    LocalDB &db = LocalDB::instance();
    db.batch([&] {
        for (const LocalDB::UnkeyedParties &p : db.unkeyedMessageParties()) {
            const bool isGroup = !p.groupId.isEmpty();
            const QString peer = p.fromUser == me ? p.toUser : p.fromUser;
            if (!isGroup && peer.isEmpty()) {
                continue;
            }
            const ConversationItem *item = isGroup ? conversations_->findChat(p.groupId, QString())
                                                   : conversations_->findChat(QString(), peer);
            if (item) {
                db.repairEmptyConversationId(
                    item->id, isGroup ? std::optional<QString>(p.groupId) : std::nullopt,
                    isGroup ? std::nullopt : std::optional<QString>(peer));
            }
        }
        return true;
    });
}

QList<Message> MessageStore::cachedMessages(const QString &conversationKey, const QString &groupId,
                                            const QString &peerId) {
    flush();
    LocalDB &db = LocalDB::instance();
    db.repairEmptyConversationId(conversationKey,
                                 groupId.isEmpty() ? std::nullopt : std::optional<QString>(groupId),
                                 peerId.isEmpty() ? std::nullopt : std::optional<QString>(peerId));
    const QList<Message::Row> rows = db.messagesForConversation(conversationKey);
    QList<Message> out;
    out.reserve(rows.size());
    QSet<QString> clientIds;
    for (const Message::Row &r : rows) {
        out.append(Message::fromRow(r));
        if (r.clientMsgId) {
            clientIds.insert(*r.clientMsgId);
        }
    }
    // Newest first like the rows, so that messages typed within one
    // millisecond keep their order through the sort.
    const QList<Message> waiting = unsent(conversationKey);
    for (auto it = waiting.crbegin(); it != waiting.crend(); ++it) {
        if (!clientIds.contains(it->clientMsgId.value_or(QString()))) {
            out.append(*it);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Message &a, const Message &b) { return a.createdAt > b.createdAt; });
    return out;
}

QString MessageStore::_keyFor(const Message &m, bool isGroup) const {
    if (!conversations_) {
        return {};
    }
    const QString me = TokenStore::userId().value_or(QString());
    const QString peer = m.fromUser == me ? m.toUser.value_or(QString()) : m.fromUser;
    const QString gid = m.groupId.value_or(QString());
    if (isGroup ? gid.isEmpty() : peer.isEmpty()) {
        return {};
    }
    const ConversationItem *item = isGroup ? conversations_->findChat(gid, QString())
                                           : conversations_->findChat(QString(), peer);
    return item ? item->id : QString();
}

void MessageStore::_onNewMessage(const ws::NewMessage &e) {
    Message m = e.message;
    if (m.id.isEmpty()) {
        return;
    }
    // Unlisted chats are filed without a key; opening the chat files them.
    m.conversationId = _keyFor(m, e.isGroup());
    put(m);
}

void MessageStore::_onGone(const ws::MessageGone &e) {
    if (e.kind == ws::MessageGone::Recalled) {
        markRecalled(e.id);
    } else {
        markDeleted(e.id, QString());
    }
}

// ---- outbox

QList<MessageStore::Entry> &MessageStore::_entries() {
    const std::optional<QString> &user = TokenStore::userId();
    if (user != owner_) {
        owner_ = user;
        entries_.clear();
        if (user && !user->isEmpty()) {
            for (const LocalDB::OutboxRow &row : LocalDB::instance().outboxFor(*user)) {
                const QJsonObject o = json::parseObject(row.body.toUtf8());
                Entry e;
                e.message = Message::fromJson(o.value(QStringLiteral("message")).toObject());
                e.message.status =
                    row.state == Message::Failed ? Message::Failed : Message::Sending;
                e.message.clientMsgId = row.clientMsgId;
                e.message.conversationId = row.conversationId;
                e.target = json::text(o.value(QStringLiteral("target")));
                e.toGroup = json::truthy(o.value(QStringLiteral("to_group")));
                if (e.target.isEmpty()) {
                    continue;  // nowhere to send it
                }
                entries_.append(std::move(e));
            }
        }
    }
    return entries_;
}

void MessageStore::_save(const Entry &e) {
    LocalDB::OutboxRow row;
    row.clientMsgId = e.message.clientMsgId.value_or(QString());
    row.owner = owner_.value_or(QString());
    row.conversationId = e.message.conversationId;
    row.state = e.message.status == Message::Failed ? Message::Failed : Message::Sending;
    row.body = encodeEntry(e.message, e.target, e.toGroup);
    if (!LocalDB::instance().putOutbox(row)) {
        qInfo().noquote() << "[outbox] could not keep a message in the cache";
    }
}

void MessageStore::enqueue(const Message &pending, const QString &target, bool toGroup) {
    const QString cid = pending.clientMsgId.value_or(QString());
    QList<Entry> &entries = _entries();
    if (cid.isEmpty() || target.isEmpty() || !owner_ || owner_->isEmpty()) {
        qInfo().noquote() << "[outbox] a message without client id, target or user is not kept";
        return;
    }
    for (const Entry &e : entries) {
        if (e.message.clientMsgId == pending.clientMsgId) {
            return;  // already waiting
        }
    }
    Entry e;
    e.message = pending;
    e.message.status = Message::Sending;
    e.target = target;
    e.toGroup = toGroup;
    _save(e);
    entries.append(std::move(e));
    pump();
}

bool MessageStore::retry(const QString &clientMsgId) {
    for (Entry &e : _entries()) {
        if (e.message.clientMsgId.value_or(QString()) == clientMsgId) {
            if (e.message.status != Message::Failed) {
                return false;
            }
            e.message.status = Message::Sending;
            LocalDB::instance().setOutboxState(clientMsgId, Message::Sending);
            Q_EMIT requeued(e.message.conversationId, clientMsgId);
            pump();
            return true;
        }
    }
    return false;
}

QList<Message> MessageStore::unsent(const QString &conversationKey) {
    QList<Message> out;
    for (const Entry &e : _entries()) {
        if (e.message.conversationId == conversationKey) {
            out.append(e.message);
        }
    }
    return out;
}

int MessageStore::unsentCount() {
    return int(_entries().size());
}

void MessageStore::_onWsState(WsState state) {
    if (state == WsState::connected) {
        retryTimer_.stop();
        pump();
    }
}

void MessageStore::pump() {
    if (sending_) {
        return;
    }
    for (const Entry &e : _entries()) {
        if (e.message.status == Message::Sending) {
            sending_ = true;
            retryTimer_.stop();
            startDetached(_run(), "[outbox] ");
            return;
        }
    }
}

QCoro::Task<> MessageStore::_run() {
    // One at a time, oldest first: the server orders messages by arrival.
    for (;;) {
        QList<Entry> &entries = _entries();
        const auto next = std::find_if(entries.cbegin(), entries.cend(), [](const Entry &e) {
            return e.message.status == Message::Sending;
        });
        if (next == entries.cend()) {
            break;
        }
        // A copy: the list changes while the send is awaited.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const Entry entry = *next;
        const std::optional<QString> owner = owner_;
        const Message &m = entry.message;
        const QString cid = m.clientMsgId.value_or(QString());
        SendOptions opts;
        opts.toGroup = entry.toGroup;
        opts.mediaUrl = m.mediaUrl;
        opts.meta = m.meta;
        opts.replyTo = m.replyTo ? QuoteRecord(*m.replyTo).id() : QString();
        opts.mentions = m.mentions.value_or(QStringList());
        opts.clientMsgId = cid;
        std::optional<QString> content = m.content;
        QString kind = m.kind;
        QString target = entry.target;
        std::optional<QJsonObject> answer;
        QString error;
        bool offline = false;
        try {
            answer = co_await MessageService::send(std::move(content), std::move(kind),
                                                   std::move(target), std::move(opts));
        } catch (const std::exception &ex) {
            offline = ApiException::isUnanswered(ex);
            error = ApiException::textOf(ex);
        }
        QList<Entry> &now = _entries();
        if (owner_ != owner) {
            break;  // another user signed in meanwhile; their outbox starts afresh
        }
        const auto it = std::find_if(now.begin(), now.end(), [&](const Entry &e) {
            return e.message.clientMsgId.value_or(QString()) == cid;
        });
        if (answer) {
            Message stored = m;
            const Message created = Message::fromJson(*answer);
            if (!created.id.trimmed().isEmpty()) {
                stored.id = created.id.trimmed();
            }
            if (created.createdAt > 0) {
                stored.createdAt = created.createdAt;
            }
            stored.status = Message::Sent;
            if (it != now.end()) {
                now.erase(it);
            }
            LocalDB::instance().removeOutbox(cid);
            put(stored);
            Q_EMIT sent(stored.conversationId, cid, stored);
            continue;
        }
        if (offline) {
            qInfo().noquote() << "[outbox] no network," << now.size() << "waiting";
            retryTimer_.start(timings_.retryAfter);
            break;
        }
        if (it != now.end()) {
            it->message.status = Message::Failed;
            LocalDB::instance().setOutboxState(cid, Message::Failed);
        }
        Q_EMIT refused(m.conversationId, cid, error);
    }
    sending_ = false;
}

int MessageStore::clearAll() {
    // Rows still queued belong to what is being cleared.
    flushTimer_.stop();
    queued_.clear();
    queuedAt_.clear();
    const int n = LocalDB::instance().clearAllMessages();
    if (n != LocalDB::kFailed) {
        Q_EMIT allCleared();
    }
    return n;
}

void MessageStore::resetForTests() {
    flushTimer_.stop();
    retryTimer_.stop();
    queued_.clear();
    queuedAt_.clear();
    owner_.reset();
    entries_.clear();
    conversations_ = nullptr;
}

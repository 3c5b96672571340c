// DesktopChatArea: WebSocket events, scrolling and resending.

#include "pages/desktop/desktop_chat_area.h"

#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QJsonArray>
#include <QTimer>

namespace {

int chatTypeOf(const QJsonValue &v) {
    if (json::isInteger(v)) {
        return int(v.toInteger());
    }
    if (v.isUndefined() || v.isNull()) {
        return 1;
    }
    bool ok = false;
    const int n = json::text(v).trimmed().toInt(&ok);
    return ok ? n : 1;
}

QString textOf(const QJsonObject &o, const char *key) {
    return json::text(o.value(QLatin1String(key))).trimmed();
}

}  // namespace

void DesktopChatArea::onWs(const QString &type, const QJsonObject &data) {
    if (closed_) {
        return;
    }
    if (type == QLatin1String("presence")) {
        if (isGroup() || textOf(data, "user_id").isEmpty() || textOf(data, "user_id") != peerId()) {
            return;
        }
        online_ = data.value(QStringLiteral("online")).toBool();
        const QJsonValue seen = data.value(QStringLiteral("last_seen"));
        if (seen.isDouble()) {
            lastSeen_ = qint64(seen.toDouble());
        }
        ++presenceTick_;
        Q_EMIT headerChanged();
    } else if (type == QLatin1String("new_message")) {
        _onNewMessage(data);
    } else if (type == QLatin1String("message_recalled")) {
        _onRecalled(data);
    } else if (type == QLatin1String("message_both_deleted") ||
               type == QLatin1String("message_admin_deleted")) {
        _onDeleted(data);
    } else if (type == QLatin1String("message_read")) {
        _onRead(data);
    } else if (type == QLatin1String("typing")) {
        if (isGroup() || peerId().isEmpty() || textOf(data, "from") != peerId()) {
            return;
        }
        typingTimer_.stop();
        typing_ = true;
        typingTimer_.start(timings_.typingShown);
        Q_EMIT typingChanged();
    }
}

void DesktopChatArea::_onNewMessage(const QJsonObject &data) {
    Message m = Message::fromJson(data);
    const int chatType = chatTypeOf(data.value(QStringLiteral("chat_type")));
    const QString gid = textOf(data, "group_id");
    const QString me = currentUserId();
    bool ours = false;
    if (isGroup()) {
        ours = chatType == 2 && !gid.isEmpty() && gid == groupId();
    } else if (chatType == 1 && gid.isEmpty() && !peerId().isEmpty()) {
        const QString to = m.toUser.value_or(QString());
        ours = (m.fromUser == peerId() && (to.isEmpty() || to == me)) ||
               (!me.isEmpty() && m.fromUser == me && to == peerId());
    }
    if (!ours) {
        return;
    }
    m.conversationId = item_.id;
    int at = indexOfMessage(m.id);
    if (at < 0) {
        at = _indexByClientId(m.clientMsgId.value_or(QString()));
    }
    if (at >= 0) {
        // The server's echo of my own send replaces the unconfirmed copy.
        messages_[at] = m;
    } else {
        messages_.prepend(m);
        const QString tokenUser = TokenStore::userId().value_or(QString());
        if (m.fromUser != tokenUser && !atBottom_) {
            ++unseenCount_;
            Q_EMIT stateChanged();
        }
    }
    _store(m);
    Q_EMIT messagesChanged();
    markRead();
    QPointer<DesktopChatArea> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->closed_) {
            self->scrollToBottomIfNear();
        }
    });
}

void DesktopChatArea::_store(const Message &m) {
    if (m.status == Message::Sent && !m.id.isEmpty()) {
        LocalDB::instance().upsertMessage(m.toRow());
    }
}

void DesktopChatArea::_rewriteQuotes(const QString &id, const QString &text) {
    for (Message &m : messages_) {
        if (m.replyTo && json::text(m.replyTo->value(QStringLiteral("id"))) == id) {
            QJsonObject q = *m.replyTo;
            q.insert(QStringLiteral("content"), text);
            q.insert(QStringLiteral("kind"), QStringLiteral("text"));
            m.replyTo = q;
        }
    }
}

void DesktopChatArea::_onRecalled(const QJsonObject &data) {
    const QString id = textOf(data, "id");
    if (id.isEmpty()) {
        return;
    }
    const int at = indexOfMessage(id);
    if (at >= 0) {
        messages_[at].recalled = true;
    }
    _rewriteQuotes(id, QStringLiteral("消息已撤回"));
    LocalDB::instance().markRecalled(id);
    Q_EMIT messagesChanged();
}

void DesktopChatArea::_onDeleted(const QJsonObject &data) {
    const QString id = textOf(data, "id");
    if (id.isEmpty()) {
        return;
    }
    const int at = indexOfMessage(id);
    if (at >= 0) {
        messages_.removeAt(at);
    }
    _rewriteQuotes(id, QStringLiteral("消息已删除"));
    LocalDB::instance().markDeleted(id, item_.id);
    if (convState_) {
        // The list's preview follows the newest message that is left.
        if (messages_.isEmpty()) {
            convState_->onMessageDeleted(item_.id, id, std::nullopt, std::nullopt, std::nullopt);
        } else {
            const Message &top = messages_.first();
            convState_->onMessageDeleted(item_.id, id, top.id, top.previewText(), top.createdAt);
        }
    }
    Q_EMIT messagesChanged();
}

void DesktopChatArea::_onRead(const QJsonObject &data) {
    const QJsonValue idsValue = data.value(QStringLiteral("message_ids"));
    if (!idsValue.isArray()) {
        return;
    }
    QSet<QString> ids;
    for (const QJsonValue &v : idsValue.toArray()) {
        ids.insert(json::text(v).trimmed());
    }
    const QString reader = textOf(data, "reader_id");
    const int chatType = chatTypeOf(data.value(QStringLiteral("chat_type")));
    bool changed = false;
    for (Message &m : messages_) {
        if (!ids.contains(m.id)) {
            continue;
        }
        if (chatType == 2 && !reader.isEmpty()) {
            const QString key = m.id + QLatin1Char('|') + reader;
            if (!readKeys_.contains(key)) {
                readKeys_.insert(key);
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

void DesktopChatArea::onScroll() {
    const bool attached = bool(hooks_.distanceFromBottom);
    const int fromBottom = attached ? hooks_.distanceFromBottom() : 0;
    const bool now = attached && fromBottom <= 200;
    if (now != atBottom_) {
        atBottom_ = now;
        if (atBottom_) {
            unseenCount_ = 0;
        }
        Q_EMIT stateChanged();
    }
    if (attached && hooks_.distanceFromTop && hooks_.distanceFromTop() <= 100 && hasMore_ &&
        !loading_ && !messages_.isEmpty()) {
        startDetached(loadHistory(messages_.last().createdAt), "[chat] ");
    }
}

void DesktopChatArea::scrollToBottom() {
    if (hooks_.scrollToBottom) {
        hooks_.scrollToBottom(kBottomAnimMs);
    }
    if (unseenCount_ > 0) {
        unseenCount_ = 0;
        Q_EMIT stateChanged();
    }
}

void DesktopChatArea::scrollToBottomIfNear() {
    if (hooks_.distanceFromBottom && hooks_.scrollToBottom && hooks_.distanceFromBottom() <= 300) {
        hooks_.scrollToBottom(kNearAnimMs);
    }
}

QCoro::Task<> DesktopChatArea::scrollToMsg(QString id) {
    QPointer<DesktopChatArea> self(this);
    if (hooks_.isOnScreen && hooks_.isOnScreen(id)) {
        hooks_.scrollToMessage(id, kFocusAnimMs);
        co_return;
    }
    int at = indexOfMessage(id);
    if (at >= 0) {
        _animateToIndexAndFocus(at, id);
        co_return;
    }
    for (int page = 0; page < kQuotePageLimit && hasMore_ && !messages_.isEmpty(); ++page) {
        const qint64 oldest = messages_.last().createdAt;
        co_await loadHistory(oldest);
        if (!self || closed_) {
            co_return;
        }
        at = indexOfMessage(id);
        if (at >= 0) {
            _animateToIndexAndFocus(at, id);
            co_return;
        }
    }
    // Not found within the pages searched: given up without a notice.
}

void DesktopChatArea::_animateToIndexAndFocus(int index, const QString &id) {
    if (!hooks_.scrollToFraction || messages_.isEmpty()) {
        return;
    }
    hooks_.scrollToFraction(index, int(messages_.size()), kBottomAnimMs);
    // The row may appear only after the next frames: look up to three times.
    QTimer::singleShot(0, this, [this, id] { _focusWhenAnchored(id, 3); });
}

void DesktopChatArea::_focusWhenAnchored(const QString &id, int triesLeft) {
    if (closed_) {
        return;
    }
    if (hooks_.hasAnchor && hooks_.hasAnchor(id)) {
        hooks_.scrollToMessage(id, kNearAnimMs);
        return;
    }
    if (triesLeft > 1) {
        QTimer::singleShot(0, this,
                           [this, id, triesLeft] { _focusWhenAnchored(id, triesLeft - 1); });
    }
}

void DesktopChatArea::insertPending(const Message &m) {
    messages_.prepend(m);
    Q_EMIT messagesChanged();
}

void DesktopChatArea::confirmSent(const QString &clientMsgId, const QString &serverId) {
    const int at = _indexByClientId(clientMsgId);
    if (at < 0 || serverId.isEmpty()) {
        return;
    }
    messages_[at] = messages_.at(at).copyWith({.id = serverId, .status = int(Message::Sent)});
    Q_EMIT messagesChanged();
}

void DesktopChatArea::markFailed(const QString &clientMsgId) {
    const int at = _indexByClientId(clientMsgId);
    if (at >= 0) {
        messages_[at].status = Message::Failed;
        Q_EMIT messagesChanged();
    }
}

QCoro::Task<> DesktopChatArea::retry(QString clientMsgId) {
    const int at = _indexByClientId(clientMsgId);
    if (at < 0 || messages_.at(at).status != Message::Failed) {
        co_return;
    }
    QPointer<DesktopChatArea> self(this);
    const Message m = messages_.at(at);
    messages_[at].status = Message::Sending;
    Q_EMIT messagesChanged();
    SendOptions opts;
    opts.toGroup = isGroup();
    opts.mediaUrl = m.mediaUrl;
    opts.meta = m.meta;
    opts.replyTo = m.replyTo ? json::text(m.replyTo->value(QStringLiteral("id"))) : QString();
    opts.mentions = m.mentions.value_or(QStringList());
    opts.clientMsgId = clientMsgId;  // the same id, so the server can tell a repeat
    const QString target = isGroup() ? groupId() : peerId();
    try {
        const QJsonObject answer =
            co_await MessageService::send(m.content, m.kind, target, std::move(opts));
        if (!self || self->closed_) {
            co_return;
        }
        const QString id = json::text(answer.value(QStringLiteral("id"))).trimmed();
        if (!id.isEmpty()) {
            self->confirmSent(clientMsgId, id);
        }
    } catch (const std::exception &e) {
        if (!self || self->closed_) {
            co_return;
        }
        self->markFailed(clientMsgId);
        const auto *api = dynamic_cast<const ApiException *>(&e);
        Q_EMIT self->notice(QStringLiteral("发送失败: ") +
                            (api ? api->msg() : QString::fromUtf8(e.what())));
    }
}

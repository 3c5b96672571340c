// ConversationState: the list-wide WebSocket events.

#include "platform/desktop_notify.h"
#include "services/local_db.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <algorithm>

namespace {

const QLatin1String kGroup("group");

}  // namespace

void ConversationState::_bindEvents() {
    WsEvents &events = WsEvents::instance();
    events.bind();
    connect(&events, &WsEvents::newMessage, this, &ConversationState::_onNewMessage);
    connect(&events, &WsEvents::messageRead, this, &ConversationState::_onMessageRead);
    connect(&events, &WsEvents::convRead, this, &ConversationState::_onConvRead);
    // A recall or deletion may change a preview: the server knows which.
    connect(&events, &WsEvents::messageGone, this, [this] { _refreshForEvent(); });
    connect(&events, &WsEvents::groupDissolved, this,
            [this](const ws::GroupDissolved &e) { removeLocalByGroupId(e.groupId); });
    connect(&events, &WsEvents::groupUpdated, this, &ConversationState::_onGroupUpdated);
}

bool ConversationState::_rememberMsgId(const QString &id) {
    if (id.isEmpty()) {
        return true;
    }
    if (recentIds_.contains(id)) {
        return false;
    }
    if (recentIds_.size() >= kRecentIdLimit) {
        recentIds_.remove(recentOrder_.front());
        recentOrder_.pop_front();
    }
    recentIds_.insert(id);
    recentOrder_.push_back(id);
    return true;
}

void ConversationState::_onNewMessage(const ws::NewMessage &e) {
    const QString me = _currentUserId();
    const QString &sender = e.senderId;
    const bool fromMe = sender == me;

    const QString peer = fromMe ? e.receiverId : sender;
    const ConversationItem *chat = nullptr;
    if (!e.isGroup()) {
        chat = findChat(QString(), peer);
    } else if (!e.groupId.isEmpty()) {
        chat = findChat(e.groupId, QString());
    }
    const int row = _rowOf(chat);

    const bool timed = e.listTimeMs.has_value();
    const qint64 ts = timed ? *e.listTimeMs : QDateTime::currentMSecsSinceEpoch();

    if (row < 0) {
        _refreshForEvent();
        return;
    }
    const QString &msgId = e.message.id;
    if (!_rememberMsgId(msgId)) {
        return;
    }
    const QString key = items_[row]->id;
    if (timed) {
        qint64 &applied = lastAppliedAt_[key];
        if (applied >= ts) {
            return;  // older than what the row already shows
        }
        applied = ts;
    }
    ++newMessageSeq_;

    ConversationItem &c = *items_[row];
    c.lastMessage = Message::previewFor(e.listKind, e.message.content.value_or(QString()));
    c.lastTime = ts;
    c.sortTime = ts;
    if (!fromMe) {
        c.unread = std::min(c.unread + 1, json::kMaxCount);
        if (e.mentionAll || e.mentions.contains(me)) {
            c.mentioned = true;
        }
        if (!c.muted) {
            DesktopNotify::requestUserAttention();
        }
    }
    if (sender.isEmpty()) {
        c.lastSenderId.reset();
    } else {
        c.lastSenderId = sender;
    }
    c.lastMessageId = msgId;
    if (fromMe) {
        c.lastReadByPeer = false;
    } else {
        c.lastReadByPeer.reset();
    }
    _storeLater(c);
    _placeRow(row);
    _notify();
}

void ConversationState::_onMessageRead(const ws::MessageRead &e) {
    QSet<QString> ids;
    for (const QString &id : e.messageIds) {
        ids.insert(id);
        CacheOp op;
        op.kind = CacheOp::MarkMessageRead;
        op.key = id;
        op.chatType = e.chatType;
        op.reader = e.readerId;
        _queue(std::move(op));
    }
    bool any = false;
    for (auto &row : items_) {
        ConversationItem &c = *row;
        if (c.kind == kGroup || !c.lastMessageId || !ids.contains(*c.lastMessageId) ||
            c.lastReadByPeer == true) {
            continue;
        }
        c.lastReadByPeer = true;
        any = true;
        Q_EMIT itemChanged(c.id);
        _storeLater(c);
    }
    if (any) {
        _notify();
    }
}

void ConversationState::_onConvRead(const ws::ConvRead &e) {
    const QStringList &peers = e.peerIds;
    const QStringList &groups = e.groupIds;
    bool any = false;
    for (auto &row : items_) {
        ConversationItem &c = *row;
        if (c.unread <= 0) {
            continue;
        }
        const bool hit = c.kind == kGroup ? (c.groupId && groups.contains(*c.groupId))
                                          : (c.peerId && peers.contains(*c.peerId));
        if (!hit) {
            continue;
        }
        c.unread = 0;
        any = true;
        Q_EMIT itemChanged(c.id);
        _storeLater(c);
    }
    if (any) {
        _notify();
    }
}

void ConversationState::_onGroupUpdated(const ws::GroupUpdated &e) {
    const QString me = _currentUserId();
    if (!me.isEmpty() && e.membersRemoved.contains(me)) {
        removeLocalByGroupId(e.groupId);
        return;
    }
    for (auto &row : items_) {
        ConversationItem &c = *row;
        if (c.kind != kGroup || c.groupId != e.groupId) {
            continue;
        }
        if (e.name) {
            c.name = *e.name;
        }
        if (e.avatarUrl) {
            c.avatar = *e.avatarUrl;
        }
        if (e.name || e.avatarUrl) {
            _storeLater(c);
            Q_EMIT itemChanged(c.id);
            _notify();
        }
        return;
    }
}

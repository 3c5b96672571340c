// ConversationState: the list-wide WebSocket events.

#include "services/desktop_notify.h"
#include "services/local_db.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// 2 is a group chat; a missing or unreadable value is a one-to-one chat.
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

QStringList textList(const QJsonValue &v) {
    QStringList out;
    if (!v.isArray()) {
        return out;
    }
    const QJsonArray arr = v.toArray();
    out.reserve(arr.size());
    for (const QJsonValue &e : arr) {
        out.append(json::text(e));
    }
    return out;
}

// "sender_id" else "from_user" (and the like): the first key that is present.
QString firstText(const QJsonObject &data, QLatin1String a, QLatin1String b) {
    const QJsonValue va = data.value(a);
    if (!va.isUndefined() && !va.isNull()) {
        return json::text(va);
    }
    return json::text(data.value(b));
}

const QLatin1String kGroup("group");

}  // namespace

QString ConversationState::previewOf(const QJsonObject &data) {
    QString kind = json::nonEmptyText(data, u"kind")
                       .value_or(json::nonEmptyText(data, u"msg_type").value_or(QString()));
    if (kind.isEmpty()) {
        kind = QStringLiteral("text");
    }
    if (kind == QLatin1String("image")) {
        return QStringLiteral("[图片]");
    }
    if (kind == QLatin1String("voice")) {
        return QStringLiteral("[语音]");
    }
    if (kind == QLatin1String("video")) {
        return QStringLiteral("[视频]");
    }
    if (kind == QLatin1String("file")) {
        return QStringLiteral("[文件]");
    }
    QString content = json::text(data.value(QLatin1String("content")));
    if (kind == QLatin1String("card")) {
        return QStringLiteral("[名片] ") + content;
    }
    return content;
}

void ConversationState::_onWs(const QString &type, const QJsonObject &data) {
    if (type == QLatin1String("new_message")) {
        _onNewMessage(data);
    } else if (type == QLatin1String("message_read")) {
        _onMessageRead(data);
    } else if (type == QLatin1String("conv_read")) {
        _onConvRead(data);
    } else if (type == QLatin1String("message_recalled") ||
               type == QLatin1String("message_both_deleted") ||
               type == QLatin1String("message_admin_deleted")) {
        _refreshForEvent();
    } else if (type == QLatin1String("group_dissolved")) {
        const QString gid = json::text(data.value(QLatin1String("group_id")));
        if (!gid.isEmpty()) {
            removeLocalByGroupId(gid);
        }
    } else if (type == QLatin1String("group_updated")) {
        _onGroupUpdated(data);
    } else if (type == QLatin1String("friend_request") ||
               type == QLatin1String("friend_accepted")) {
        startDetached(refreshPendingFriendRequests(), "[conv] ");
    } else if (type == QLatin1String("new_moment")) {
        if (!hasNewMoments_) {
            hasNewMoments_ = true;
            _notify();
        }
    }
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

void ConversationState::_onNewMessage(const QJsonObject &data) {
    const QString me = _currentUserId();
    const QString sender = firstText(data, QLatin1String("sender_id"), QLatin1String("from_user"));
    const QString receiver =
        firstText(data, QLatin1String("receiver_id"), QLatin1String("to_user"));
    const bool fromMe = sender == me;
    const QString groupId = json::text(data.value(QLatin1String("group_id")));

    int row = -1;
    if (chatTypeOf(data.value(QLatin1String("chat_type"))) == 2) {
        for (int i = 0; i < int(items_.size()); ++i) {
            if (items_[i]->kind == kGroup && items_[i]->groupId == groupId) {
                row = i;
                break;
            }
        }
    } else {
        const QString peer = fromMe ? receiver : sender;
        for (int i = 0; i < int(items_.size()); ++i) {
            if (items_[i]->kind != kGroup && items_[i]->peerId == peer) {
                row = i;
                break;
            }
        }
    }

    const QJsonValue created = data.value(QLatin1String("created_at"));
    const bool timed = json::isInteger(created);
    qint64 ts = 0;
    if (timed) {
        ts = created.toInteger();
        if (ts < 1'000'000'000'000LL) {
            ts *= 1000;  // seconds
        }
    } else {
        ts = QDateTime::currentMSecsSinceEpoch();
    }

    if (row < 0) {
        _refreshForEvent();
        return;
    }
    const QString msgId = json::text(data.value(QLatin1String("id")));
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
    c.lastMessage = previewOf(data);
    c.lastTime = ts;
    c.sortTime = ts;
    if (!fromMe) {
        ++c.unread;
        const QJsonValue all = data.value(QLatin1String("mention_all"));
        if ((all.isBool() && all.toBool()) ||
            textList(data.value(QLatin1String("mentions"))).contains(me)) {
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

void ConversationState::_onMessageRead(const QJsonObject &data) {
    const QJsonValue idsValue = data.value(QLatin1String("message_ids"));
    if (!idsValue.isArray()) {
        return;
    }
    const int chatType = chatTypeOf(data.value(QLatin1String("chat_type")));
    const std::optional<QString> reader = json::nonEmptyText(data, u"reader_id");
    QSet<QString> ids;
    for (const QString &id : textList(idsValue)) {
        if (id.isEmpty()) {
            continue;
        }
        ids.insert(id);
        CacheOp op;
        op.kind = CacheOp::MarkMessageRead;
        op.key = id;
        op.chatType = chatType;
        op.reader = reader;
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

void ConversationState::_onConvRead(const QJsonObject &data) {
    const QStringList peers = textList(data.value(QLatin1String("peer_ids")));
    const QStringList groups = textList(data.value(QLatin1String("group_ids")));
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

void ConversationState::_onGroupUpdated(const QJsonObject &data) {
    const QString gid = json::text(data.value(QLatin1String("group_id")));
    if (gid.isEmpty()) {
        return;
    }
    const QJsonObject changes = data.value(QLatin1String("changes")).toObject();
    const QJsonValue removed = changes.value(QLatin1String("members_removed"));
    const QString me = _currentUserId();
    if (removed.isArray() && !me.isEmpty() && textList(removed).contains(me)) {
        removeLocalByGroupId(gid);
        return;
    }
    for (auto &row : items_) {
        ConversationItem &c = *row;
        if (c.kind != kGroup || c.groupId != gid) {
            continue;
        }
        const QJsonValue name = changes.value(QLatin1String("name"));
        const QJsonValue avatar = changes.value(QLatin1String("avatar_url"));
        if (name.isString()) {
            c.name = name.toString();
        }
        if (avatar.isString()) {
            c.avatar = avatar.toString();
        }
        if (name.isString() || avatar.isString()) {
            _storeLater(c);
            Q_EMIT itemChanged(c.id);
            _notify();
        }
        return;
    }
}

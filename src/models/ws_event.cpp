#include "models/ws_event.h"

#include "models/user_record.h"
#include "utils/json_read.h"

#include <QDebug>

namespace ws {

namespace {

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

QString trimmedText(const QJsonObject &o, QLatin1String key) {
    return json::text(o.value(key)).trimmed();
}

// The first of two keys that is present and not null.
QString firstPresent(const QJsonObject &o, QLatin1String a, QLatin1String b) {
    const QJsonValue va = o.value(a);
    if (!va.isUndefined() && !va.isNull()) {
        return json::text(va);
    }
    return json::text(o.value(b));
}

// The first of two keys whose text is not empty.
QString firstNonEmpty(const QJsonObject &o, QLatin1String a, QLatin1String b) {
    const QString first = json::text(o.value(a));
    return first.isEmpty() ? json::text(o.value(b)) : first;
}

Event ignored(const QString &type, const char *why) {
    qInfo().noquote() << "[ws] ignored" << type << "frame:" << why;
    return Ignored{};
}

NewMessage decodeNewMessage(const QJsonObject &data) {
    NewMessage e;
    e.message = Message::fromJson(data);
    e.chatType = chatTypeOf(data.value(QLatin1String("chat_type")));
    e.groupId = json::text(data.value(QLatin1String("group_id")));
    e.senderId = firstPresent(data, QLatin1String("sender_id"), QLatin1String("from_user"));
    e.fromUser = firstNonEmpty(data, QLatin1String("from_user"), QLatin1String("sender_id"));
    e.receiverId = firstPresent(data, QLatin1String("receiver_id"), QLatin1String("to_user"));
    const QJsonValue created = data.value(QLatin1String("created_at"));
    if (json::isInteger(created)) {
        e.listTimeMs = json::secondsToMs(created.toInteger());
    }
    e.listKind = json::nonEmptyText(data, u"kind")
                     .value_or(json::nonEmptyText(data, u"msg_type").value_or(QString()));
    if (e.listKind.isEmpty()) {
        e.listKind = QStringLiteral("text");
    }
    e.senderName = json::name(data.value(QLatin1String("sender_name")));
    const QJsonValue all = data.value(QLatin1String("mention_all"));
    e.mentionAll = all.isBool() && all.toBool();
    e.mentions = textList(data.value(QLatin1String("mentions")));
    return e;
}

Event decodeRead(const QString &type, const QJsonObject &data) {
    const QJsonValue ids = data.value(QLatin1String("message_ids"));
    if (!ids.isArray()) {
        return ignored(type, "\"message_ids\" is not a list");
    }
    MessageRead e;
    for (const QString &id : textList(ids)) {
        const QString t = id.trimmed();
        if (!t.isEmpty()) {
            e.messageIds.append(t);
        }
    }
    e.chatType = chatTypeOf(data.value(QLatin1String("chat_type")));
    const QString reader = trimmedText(data, QLatin1String("reader_id"));
    if (!reader.isEmpty()) {
        e.readerId = reader;
    }
    return e;
}

Event decodeGone(const QString &type, const QJsonObject &data, MessageGone::Kind kind) {
    const QString id = trimmedText(data, QLatin1String("id"));
    if (id.isEmpty()) {
        return ignored(type, "no message id");
    }
    return MessageGone{kind, id};
}

Event decodeGroupUpdated(const QString &type, const QJsonObject &data) {
    GroupUpdated e;
    e.groupId = json::text(data.value(QLatin1String("group_id")));
    if (e.groupId.isEmpty()) {
        return ignored(type, "no group id");
    }
    e.changes = data.value(QLatin1String("changes")).toObject();
    const QJsonValue name = e.changes.value(QLatin1String("name"));
    const QJsonValue avatar = e.changes.value(QLatin1String("avatar_url"));
    if (name.isString()) {
        e.name = json::name(name);
    }
    if (avatar.isString()) {
        e.avatarUrl = avatar.toString();
    }
    e.membersRemoved = textList(e.changes.value(QLatin1String("members_removed")));
    return e;
}

Event decodePresence(const QString &type, const QJsonObject &data) {
    Presence e;
    e.userId = trimmedText(data, QLatin1String("user_id"));
    if (e.userId.isEmpty()) {
        return ignored(type, "no user id");
    }
    // The same keys and range checks as a user's profile.
    const UserRecord user(data);
    e.online = user.online();
    e.lastSeen = user.lastSeenMs();
    return e;
}

Event decodeAck(const QString &type, const QJsonObject &data) {
    MessageAck e;
    e.id = trimmedText(data, QLatin1String("id"));
    e.clientMsgId = trimmedText(data, QLatin1String("client_msg_id"));
    if (e.id.isEmpty()) {
        return ignored(type, "no message id");
    }
    e.conversationId = json::text(data.value(QLatin1String("conversation_id")));
    if (const std::optional<qint64> at =
            json::optInteger(data.value(QLatin1String("created_at")))) {
        e.createdAt = json::clampTimeMs(*at);
    }
    return e;
}

}  // namespace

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

Event decode(const QString &type, const QJsonObject &data) {
    if (type == QLatin1String("new_message")) {
        return decodeNewMessage(data);
    }
    if (type == QLatin1String("message_read")) {
        return decodeRead(type, data);
    }
    if (type == QLatin1String("conv_read")) {
        return ConvRead{textList(data.value(QLatin1String("peer_ids"))),
                        textList(data.value(QLatin1String("group_ids")))};
    }
    if (type == QLatin1String("message_recalled")) {
        return decodeGone(type, data, MessageGone::Recalled);
    }
    if (type == QLatin1String("message_both_deleted")) {
        return decodeGone(type, data, MessageGone::BothDeleted);
    }
    if (type == QLatin1String("message_admin_deleted")) {
        return decodeGone(type, data, MessageGone::AdminDeleted);
    }
    if (type == QLatin1String("group_updated")) {
        return decodeGroupUpdated(type, data);
    }
    if (type == QLatin1String("group_dissolved")) {
        const QString gid = json::text(data.value(QLatin1String("group_id")));
        if (gid.isEmpty()) {
            return ignored(type, "no group id");
        }
        return GroupDissolved{gid};
    }
    if (type == QLatin1String("friend_request") || type == QLatin1String("friend_accepted")) {
        return FriendsChanged{type == QLatin1String("friend_accepted"), data};
    }
    if (type == QLatin1String("new_moment")) {
        return NewMoment{data, trimmedText(data, QLatin1String("user_id"))};
    }
    if (type == QLatin1String("moment_liked") || type == QLatin1String("moment_commented")) {
        const QString momentId = trimmedText(data, QLatin1String("moment_id"));
        if (momentId.isEmpty()) {
            return ignored(type, "no moment id");
        }
        if (type == QLatin1String("moment_liked")) {
            return MomentLiked{momentId, trimmedText(data, QLatin1String("user_id")),
                               json::text(data.value(QLatin1String("nickname")))};
        }
        return MomentCommented{momentId, CommentRecord(data)};
    }
    if (type == QLatin1String("presence")) {
        return decodePresence(type, data);
    }
    if (type == QLatin1String("typing")) {
        const QString from = trimmedText(data, QLatin1String("from"));
        if (from.isEmpty()) {
            return ignored(type, "no sender");
        }
        return Typing{from};
    }
    if (type == QLatin1String("message_ack")) {
        return decodeAck(type, data);
    }
    if (type.startsWith(QLatin1String("call_"))) {
        return CallSignal{type, data};
    }
    return Ignored{};
}

}  // namespace ws

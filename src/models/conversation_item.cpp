#include "models/conversation_item.h"

#include "models/field_changes.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <algorithm>

namespace {

const QString kP2pPrefix = QStringLiteral("p2p:");
const QString kGroupPrefix = QStringLiteral("group:");

// "type" 2 (number or text) marks a group entry in older server lists.
bool isGroupType(const QJsonValue &type) {
    if (type.isDouble()) {
        return type.toDouble() == 2.0;
    }
    return type.isString() && type.toString() == u"2";
}

template <typename T>
std::optional<T> firstOf(std::initializer_list<std::optional<T>> candidates) {
    for (const auto &c : candidates) {
        if (c) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace

using record_fields::replace;

ConversationItem ConversationItem::fromJson(const QJsonObject &o) {
    using json::nonEmptyText;
    ConversationItem c;
    c.id = nonEmptyText(o, u"id").value_or(QString());
    const bool groupType = isGroupType(o.value(u"type"));
    const auto kindText = nonEmptyText(o, u"kind");
    c.kind = kindText ? *kindText : (groupType ? QStringLiteral("group") : QStringLiteral("p2p"));
    c.peerId = nonEmptyText(o, u"peer_id");
    c.groupId = nonEmptyText(o, u"group_id");
    if (!c.groupId && groupType) {
        // Such entries carry the group id in "peer_id".
        c.groupId = c.peerId;
    }
    c.name =
        firstOf<QString>({json::nonEmptyName(o, u"name"), json::nonEmptyName(o, u"peer_nickname"),
                          json::nonEmptyName(o, u"group_name")})
            .value_or(QString());
    c.avatar =
        firstOf<QString>({nonEmptyText(o, u"avatar_url"), nonEmptyText(o, u"avatar"),
                          nonEmptyText(o, u"peer_avatar"), nonEmptyText(o, u"group_avatar")});
    c.lastMessage =
        firstOf<QString>({nonEmptyText(o, u"last_text"), nonEmptyText(o, u"last_message"),
                          nonEmptyText(o, u"preview")});
    c.lastTime = json::tsMs(o.value(u"last_time"));
    c.sortTime = c.lastTime ? c.lastTime : json::tsMs(o.value(u"updated_at"));
    QJsonValue unread = o.value(u"unread");
    if (unread.isUndefined() || unread.isNull()) {
        unread = o.value(u"unread_count");
    }
    c.unread = json::count(unread);
    c.pinned = json::truthy(o.value(u"pinned"));
    c.muted = json::truthy(o.value(u"muted"));
    c.draft = nonEmptyText(o, u"draft");
    const QJsonValue cleared = o.value(u"cleared_at");
    if (json::isInteger(cleared)) {
        c.clearedAt = json::msTime(cleared);
    }
    c.official = json::truthy(o.value(u"official")) || (kindText && *kindText == u"official");
    c.lastSenderId = nonEmptyText(o, u"last_sender_id");
    c.lastMessageId = nonEmptyText(o, u"last_message_id");
    const QJsonValue lr = o.value(u"last_read_by_peer");
    if (!lr.isUndefined() && !lr.isNull()) {
        c.lastReadByPeer = json::truthy(lr);
    }
    c.mentioned = false;
    return c;
}

ConversationItem::Row ConversationItem::toRow(qint64 nowMs) const {
    Row r;
    r.id = id;
    r.kind = kind;
    r.peerId = peerId;
    r.groupId = groupId;
    r.name = name;
    r.avatar = avatar;
    r.lastMessage = lastMessage;
    r.lastTime = lastTime;
    r.sortTime = sortTime;
    r.unread = unread;
    r.pinned = pinned ? 1 : 0;
    r.muted = muted ? 1 : 0;
    r.draft = draft;
    r.clearedAt = clearedAt;
    r.lastSenderId = lastSenderId;
    if (lastReadByPeer) {
        r.lastReadByPeer = *lastReadByPeer ? 1 : 0;
    }
    r.lastMessageId = lastMessageId;
    r.updatedAt = nowMs >= 0 ? nowMs : QDateTime::currentMSecsSinceEpoch();
    return r;
}

ConversationItem ConversationItem::fromRow(const Row &r) {
    ConversationItem c;
    c.id = r.id;
    c.kind = r.kind.isEmpty() ? QStringLiteral("p2p") : r.kind;
    c.peerId = r.peerId;
    c.groupId = r.groupId;
    c.name = r.name.value_or(QString());
    c.avatar = r.avatar;
    c.lastMessage = r.lastMessage;
    c.lastTime = r.lastTime;
    c.sortTime = r.sortTime;
    c.unread = std::clamp<qint64>(r.unread.value_or(0), 0, json::kMaxCount);
    c.pinned = r.pinned == 1;
    c.muted = r.muted == 1;
    c.draft = r.draft;
    c.clearedAt = r.clearedAt;
    c.lastSenderId = r.lastSenderId;
    if (r.lastReadByPeer) {
        c.lastReadByPeer = *r.lastReadByPeer == 1;
    }
    c.lastMessageId = r.lastMessageId;
    c.official = false;
    c.mentioned = false;
    return c;
}

ConversationItem ConversationItem::copyWith(const Changes &ch) const {
    ConversationItem c = *this;
    replace(c.id, ch.id);
    replace(c.kind, ch.kind);
    replace(c.peerId, ch.peerId);
    replace(c.groupId, ch.groupId);
    replace(c.name, ch.name);
    replace(c.avatar, ch.avatar);
    replace(c.lastMessage, ch.lastMessage);
    replace(c.lastTime, ch.lastTime);
    replace(c.sortTime, ch.sortTime);
    replace(c.unread, ch.unread);
    replace(c.pinned, ch.pinned);
    replace(c.muted, ch.muted);
    replace(c.draft, ch.draft);
    replace(c.clearedAt, ch.clearedAt);
    replace(c.official, ch.official);
    replace(c.lastSenderId, ch.lastSenderId);
    replace(c.lastReadByPeer, ch.lastReadByPeer);
    replace(c.lastMessageId, ch.lastMessageId);
    replace(c.mentioned, ch.mentioned);
    return c;
}

QString ConversationItem::p2pKey(const QString &peerId) {
    return kP2pPrefix + peerId;
}

QString ConversationItem::groupKey(const QString &groupId) {
    return kGroupPrefix + groupId;
}

std::optional<QString> ConversationItem::peerIdFromKey(const QString &key) {
    if (!key.startsWith(kP2pPrefix)) {
        return std::nullopt;
    }
    const auto parts = QStringView(key).split(u':');
    if (parts.size() < 3 || parts.last().isEmpty()) {
        return std::nullopt;
    }
    return parts.last().toString();
}

std::optional<QString> ConversationItem::groupIdFromKey(const QString &key) {
    if (!key.startsWith(kGroupPrefix) || key.size() == kGroupPrefix.size()) {
        return std::nullopt;
    }
    return key.mid(kGroupPrefix.size());
}

#include "models/message.h"

#include "models/field_changes.h"
#include "utils/display_text.h"
#include "utils/json_read.h"

#include <QJsonArray>

namespace {

std::optional<QJsonObject> objectOrAbsent(const QJsonValue &v) {
    if (v.isObject()) {
        return v.toObject();
    }
    return std::nullopt;
}

}  // namespace

using record_fields::replace;

Message Message::fromJson(const QJsonObject &o) {
    Message m;
    m.id = json::text(o.value(u"id"));
    m.clientMsgId = json::optText(o, u"client_msg_id");
    m.conversationId = json::text(o.value(u"conversation_id"));
    m.fromUser = json::text(o.value(u"from_user"));
    m.toUser = json::optText(o, u"to_user");
    m.groupId = json::optText(o, u"group_id");
    m.kind = json::optText(o, u"kind").value_or(QStringLiteral("text"));
    m.content = json::optText(o, u"content");
    m.mediaUrl = json::optText(o, u"media_url");
    m.meta = objectOrAbsent(o.value(u"meta"));
    m.replyTo = objectOrAbsent(o.value(u"reply_to"));
    const QJsonValue mentions = o.value(u"mentions");
    if (mentions.isArray()) {
        const QJsonArray list = mentions.toArray();
        QStringList ids;
        ids.reserve(list.size());
        for (const QJsonValue &e : list) {
            ids.append(json::text(e));
        }
        m.mentions = ids;
    }
    // Message times come in milliseconds already; no seconds rule here.
    m.createdAt = json::msTime(o.value(u"created_at"));
    m.recalled = json::truthy(o.value(u"recalled"));
    m.deleted = json::truthy(o.value(u"deleted"));
    m.readByPeer = json::truthy(o.value(u"read_by_peer"));
    // A negative count is a server glitch; "-1 人已读" helps nobody.
    m.readCount = json::count(o.value(u"read_count"));
    m.status = Sent;
    return m;
}

Message::Row Message::toRow() const {
    Row r;
    r.id = id;
    r.clientMsgId = clientMsgId;
    r.conversationId = conversationId;
    r.fromUser = fromUser;
    r.toUser = toUser;
    r.groupId = groupId;
    r.kind = kind;
    r.content = content;
    r.mediaUrl = mediaUrl;
    r.meta = std::nullopt;
    r.status = status;
    r.createdAt = createdAt;
    r.recalled = recalled ? 1 : 0;
    r.deleted = deleted ? 1 : 0;
    r.readByPeer = readByPeer ? 1 : 0;
    r.readCount = readCount;
    return r;
}

Message Message::fromRow(const Row &r) {
    Message m;
    m.id = r.id;
    m.clientMsgId = r.clientMsgId;
    m.conversationId = r.conversationId;
    m.fromUser = r.fromUser;
    m.toUser = r.toUser;
    m.groupId = r.groupId;
    m.kind = r.kind;
    m.content = r.content;
    m.mediaUrl = r.mediaUrl;
    m.status = r.status;
    m.createdAt = json::clampTimeMs(r.createdAt);
    m.recalled = r.recalled == 1;
    m.deleted = r.deleted == 1;
    m.readByPeer = r.readByPeer == 1;
    m.readCount = r.readCount;
    return m;
}

Message Message::copyWith(const Changes &c) const {
    Message m = *this;
    replace(m.id, c.id);
    replace(m.clientMsgId, c.clientMsgId);
    replace(m.conversationId, c.conversationId);
    replace(m.fromUser, c.fromUser);
    replace(m.toUser, c.toUser);
    replace(m.groupId, c.groupId);
    replace(m.kind, c.kind);
    replace(m.content, c.content);
    replace(m.mediaUrl, c.mediaUrl);
    replace(m.meta, c.meta);
    replace(m.replyTo, c.replyTo);
    replace(m.mentions, c.mentions);
    replace(m.createdAt, c.createdAt);
    replace(m.recalled, c.recalled);
    replace(m.deleted, c.deleted);
    replace(m.status, c.status);
    replace(m.readByPeer, c.readByPeer);
    replace(m.readCount, c.readCount);
    return m;
}

QString Message::previewFor(const QString &kind, const QString &content, PreviewStyle style) {
    if (kind == u"image") {
        return QStringLiteral("[图片]");
    }
    if (kind == u"voice") {
        return QStringLiteral("[语音]");
    }
    if (kind == u"video") {
        return QStringLiteral("[视频]");
    }
    if (kind == u"file") {
        switch (style) {
            case PreviewStyle::List:
                return QStringLiteral("[文件]");
            case PreviewStyle::Notification:
                return QStringLiteral("[文件] ") + DisplayText::plain(content);
            case PreviewStyle::Favorite:
                return content.isEmpty() ? QStringLiteral("[文件]") : DisplayText::plain(content);
        }
    }
    if (kind == u"card" && style == PreviewStyle::List) {
        return QStringLiteral("[名片] ") + DisplayText::plain(content);
    }
    // "text", "system" and unknown kinds show their content, which must not
    // reorder the row it is shown in.
    return DisplayText::withoutBidiControls(content);
}

QJsonObject Message::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("conversation_id"), conversationId},
                  {QStringLiteral("from_user"), fromUser},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("created_at"), double(createdAt)}};
    auto put = [&o](const char *key, const std::optional<QString> &v) {
        if (v) {
            o.insert(QLatin1String(key), *v);
        }
    };
    put("client_msg_id", clientMsgId);
    put("to_user", toUser);
    put("group_id", groupId);
    put("content", content);
    put("media_url", mediaUrl);
    if (meta) {
        o.insert(QStringLiteral("meta"), *meta);
    }
    if (replyTo) {
        o.insert(QStringLiteral("reply_to"), *replyTo);
    }
    if (mentions) {
        o.insert(QStringLiteral("mentions"), QJsonArray::fromStringList(*mentions));
    }
    return o;
}

QString Message::previewText() const {
    return previewFor(kind, content.value_or(QString()));
}

#include "message_codec.h"

#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>
#include <QJsonDocument>

const char *MessageCodec::columns() {
    return "m.id, m.chat_key, m.chat_type, m.from_user, m.to_user, m.group_id, m.client_msg_id, "
           "m.kind, m.content, m.media_url, m.meta, m.reply_to, m.mentions, m.mention_all, "
           "m.created_at, m.recalled, m.deleted";
}

MessageRow MessageCodec::read(const Statement &st) {
    MessageRow m;
    m.id = st.integer(0);
    m.chat.key = st.text(1);
    m.chat.type = int(st.integer(2));
    m.fromUser = st.integer(3);
    m.toUser = st.integer(4);
    m.chat.group = st.integer(5);
    m.chat.peer = m.toUser;
    m.clientMsgId = st.text(6);
    m.kind = st.text(7);
    m.content = st.text(8);
    m.mediaUrl = st.text(9);
    m.meta = QJsonDocument::fromJson(st.text(10).toUtf8()).object();
    m.replyTo = QJsonDocument::fromJson(st.text(11).toUtf8()).object();
    for (const QJsonValue &v : QJsonDocument::fromJson(st.text(12).toUtf8()).array())
        m.mentions.append(v.toString());
    m.mentionAll = st.integer(13) != 0;
    m.createdAt = st.integer(14);
    m.recalled = st.integer(15) != 0;
    m.deleted = st.integer(16) != 0;
    return m;
}

std::optional<MessageRow> MessageCodec::load(ServerContext &ctx, qint64 id) {
    auto st = ctx.store.prepare(
        QByteArray(QByteArray("SELECT ") + columns() + " FROM messages m WHERE m.id = ?"));
    st.bind({id});
    if (!st.next())
        return std::nullopt;
    return read(st);
}

bool MessageCodec::visibleTo(ServerContext &ctx, const MessageRow &m, qint64 viewer) {
    if (m.deleted)
        return false;
    if (m.chat.type == 2) {
        if (ChatDirectory::roleIn(ctx, m.chat.group, viewer) < 0)
            return false;
    } else if (m.fromUser != viewer && m.toUser != viewer) {
        return false;
    }
    if (m.id <= ChatDirectory::floorId(ctx, viewer, m.chat))
        return false;
    return ctx.store.scalar(
               "SELECT COUNT(*) FROM message_hidden WHERE user_id = ? AND message_id = ?",
               {viewer, m.id}) == 0;
}

QString MessageCodec::preview(ServerContext &ctx, const MessageRow &m, qint64 viewer) {
    if (m.recalled)
        return m.fromUser == viewer
                   ? QStringLiteral("你撤回了一条消息")
                   : UserRecords::nickname(ctx, m.fromUser) + QStringLiteral(" 撤回了一条消息");
    if (m.kind == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (m.kind == QLatin1String("voice"))
        return QStringLiteral("[语音]");
    if (m.kind == QLatin1String("video"))
        return QStringLiteral("[视频]");
    if (m.kind == QLatin1String("file"))
        return QStringLiteral("[文件]");
    if (m.kind == QLatin1String("card"))
        return QStringLiteral("[名片] ") + m.content;
    return m.content;
}

QJsonObject MessageCodec::toJson(ServerContext &ctx, const MessageRow &m, qint64 viewer) {
    const QString senderName = UserRecords::nickname(ctx, m.fromUser);
    const QString senderAvatar = UserRecords::avatar(ctx, m.fromUser);
    QJsonObject o{{"id", QString::number(m.id)},
                  {"conversation_id", ChatDirectory::clientKey(m.chat, viewer)},
                  {"chat_type", m.chat.type},
                  {"from_user", QString::number(m.fromUser)},
                  {"sender_id", QString::number(m.fromUser)},
                  {"kind", m.kind},
                  {"msg_type", m.kind},
                  {"created_at", double(m.createdAt)},
                  {"recalled", m.recalled},
                  {"deleted", false},
                  {"sender_name", senderName},
                  {"sender_avatar", senderAvatar},
                  {"mention_all", m.mentionAll}};
    if (!m.clientMsgId.isEmpty())
        o.insert("client_msg_id", m.clientMsgId);
    if (m.chat.type == 2) {
        o.insert("group_id", QString::number(m.chat.group));
    } else {
        o.insert("to_user", QString::number(m.toUser));
        o.insert("receiver_id", QString::number(m.toUser));
    }
    if (!m.recalled) {
        if (!m.content.isNull())
            o.insert("content", m.content);
        if (!m.mediaUrl.isEmpty())
            o.insert("media_url", m.mediaUrl);
    } else {
        o.insert("content", QString());
    }
    QJsonObject meta = m.recalled ? QJsonObject() : m.meta;
    if (m.chat.type == 2) {
        meta.insert("sender_name", senderName);
        meta.insert("sender_avatar", senderAvatar);
    }
    if (!meta.isEmpty())
        o.insert("meta", meta);
    if (!m.replyTo.isEmpty())
        o.insert("reply_to", m.replyTo);
    if (!m.mentions.isEmpty())
        o.insert("mentions", QJsonArray::fromStringList(m.mentions));
    if (m.chat.type == 1) {
        bool read = false;
        if (m.fromUser == viewer)
            read = ctx.store.scalar(
                       "SELECT COUNT(*) FROM message_reads WHERE message_id = ? AND user_id = ?",
                       {m.id, m.toUser}) > 0;
        o.insert("read_by_peer", read);
        o.insert("read_count", read ? 1 : 0);
    } else {
        o.insert("read_by_peer", false);
        o.insert("read_count",
                 double(ctx.store.scalar("SELECT COUNT(*) FROM message_reads WHERE message_id = ?",
                                         {m.id})));
    }
    return o;
}

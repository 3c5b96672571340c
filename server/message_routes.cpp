#include "message_routes.h"

#include "api_error.h"
#include "chat_directory.h"
#include "conversation_routes.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "message_codec.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <limits>

namespace {

const QStringList kKinds{"text", "image", "voice", "video", "file", "card", "system"};

int chatTypeOf(const QJsonValue &v) {
    const auto n = JsonInput::id(v);
    return n && *n == 2 ? 2 : 1;
}

QString compactJson(const QJsonObject &o) {
    return o.isEmpty() ? QString()
                       : QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Sends the event to everyone in the chat, each with their own conversation key.
void fanOut(ServerContext &ctx, const MessageRow &m, const QString &type, QJsonObject data) {
    const QList<qint64> users = ChatDirectory::participants(ctx, m.chat, m.fromUser);
    if (m.chat.type == 2) {
        data.insert("conversation_id", ChatDirectory::clientKey(m.chat, 0));
        ctx.hub->sendToUsers(users, type, data);
        return;
    }
    for (qint64 u : users) {
        data.insert("conversation_id", ChatDirectory::clientKey(m.chat, u));
        data.insert("peer_id", QString::number(u == m.fromUser ? m.toUser : m.fromUser));
        ctx.hub->send(u, type, data);
    }
}

QJsonObject eventBase(const MessageRow &m) {
    QJsonObject d{{"id", QString::number(m.id)},
                  {"message_id", QString::number(m.id)},
                  {"chat_type", m.chat.type},
                  {"from_user", QString::number(m.fromUser)}};
    if (m.chat.type == 2)
        d.insert("group_id", QString::number(m.chat.group));
    return d;
}

MessageRow loadVisible(ServerContext &ctx, ApiRequest &req) {
    const auto m = MessageCodec::load(ctx, req.idParam("id"));
    if (!m || !MessageCodec::visibleTo(ctx, *m, req.userId))
        throw ApiError::notFound(QStringLiteral("消息不存在"));
    return *m;
}

void emitNewMessage(ServerContext &ctx, const MessageRow &m) {
    if (m.chat.type == 2) {
        ctx.hub->sendToUsers(ChatDirectory::members(ctx, m.chat.group),
                             QStringLiteral("new_message"),
                             MessageCodec::toJson(ctx, m, m.fromUser));
    } else {
        ctx.hub->send(m.toUser, QStringLiteral("new_message"),
                      MessageCodec::toJson(ctx, m, m.toUser));
        ctx.hub->send(m.fromUser, QStringLiteral("new_message"),
                      MessageCodec::toJson(ctx, m, m.fromUser));
    }
    QJsonObject ack{{"id", QString::number(m.id)},
                    {"conversation_id", ChatDirectory::clientKey(m.chat, m.fromUser)},
                    {"created_at", double(m.createdAt)}};
    if (!m.clientMsgId.isEmpty())
        ack.insert("client_msg_id", m.clientMsgId);
    ctx.hub->send(m.fromUser, QStringLiteral("message_ack"), ack);
}

}  // namespace

MessageRow MessageRoutes::post(ServerContext &ctx, qint64 me, const QJsonObject &body,
                               bool notify) {
    const int chatType = chatTypeOf(body.value("chat_type"));
    Chat chat;
    int role = 0;
    if (chatType == 2) {
        const auto gid = JsonInput::id(body.value("group_id"));
        if (!gid)
            throw ApiError::badRequest(QStringLiteral("缺少群聊"));
        role = ChatDirectory::requireMember(ctx, *gid, me);
        if (role == 0 && ctx.store.scalar("SELECT mute_all FROM groups WHERE id = ?", {*gid}) != 0)
            throw ApiError(403, 4032, QStringLiteral("全员禁言中，只有群主和管理员可以发言"));
        chat = ChatDirectory::group(*gid);
    } else {
        const auto to = JsonInput::id(body.value("receiver_id"));
        if (!to || *to == me || !UserRecords::exists(ctx, *to))
            throw ApiError::notFound(QStringLiteral("对方不存在"));
        chat = ChatDirectory::direct(me, *to);
    }
    const QString kind = JsonInput::string(body.value("msg_type")).value_or(QStringLiteral("text"));
    if (!kKinds.contains(kind))
        throw ApiError::badRequest(QStringLiteral("不支持的消息类型"));
    const auto content = JsonInput::string(body.value("content"));
    if (content && content->size() > 5000)
        throw ApiError::badRequest(QStringLiteral("消息过长"));
    if (kind == QLatin1String("text") && content.value_or(QString()).trimmed().isEmpty())
        throw ApiError::badRequest(QStringLiteral("消息内容不能为空"));
    const QString media = JsonInput::string(body.value("media_url")).value_or(QString()).trimmed();
    const bool needsMedia = kind == QLatin1String("image") || kind == QLatin1String("voice") ||
                            kind == QLatin1String("video") || kind == QLatin1String("file");
    if (needsMedia && media.isEmpty())
        throw ApiError::badRequest(QStringLiteral("缺少文件地址"));
    if (!media.isEmpty() && !isMediaRef(media))
        throw ApiError::badRequest(QStringLiteral("文件地址无效"));
    QJsonObject meta;
    if (body.contains("media_meta") && !body.value("media_meta").isNull()) {
        if (!body.value("media_meta").isObject())
            throw ApiError::badRequest();
        meta = body.value("media_meta").toObject();
        if (compactJson(meta).size() > 4096)
            throw ApiError::badRequest(QStringLiteral("消息过长"));
    }
    const QString clientId =
        JsonInput::string(body.value("client_msg_id")).value_or(QString()).left(64);

    // A retried send with the same client id is the same message.
    if (!clientId.isEmpty()) {
        const qint64 existing = ctx.store.scalar(
            "SELECT id FROM messages WHERE from_user = ? AND client_msg_id = ?", {me, clientId});
        if (existing > 0) {
            const auto m = MessageCodec::load(ctx, existing);
            if (notify)
                emitNewMessage(ctx, *m);
            return *m;
        }
    }

    QJsonObject reply;
    if (const auto rid = JsonInput::id(body.value("reply_to"))) {
        const auto q = MessageCodec::load(ctx, *rid);
        if (q && q->chat.key == chat.key && MessageCodec::visibleTo(ctx, *q, me)) {
            reply =
                QJsonObject{{"id", QString::number(q->id)},
                            {"kind", q->recalled ? QStringLiteral("text") : q->kind},
                            {"content", q->recalled ? QStringLiteral("消息已撤回") : q->content},
                            {"from_user", QString::number(q->fromUser)},
                            {"sender_name", UserRecords::nickname(ctx, q->fromUser)}};
        }
    }
    QStringList mentions;
    bool mentionAll = JsonInput::flag(body.value("mention_all")).value_or(false);
    if (chat.type == 2 && body.value("mentions").isArray()) {
        const QList<qint64> members = ChatDirectory::members(ctx, chat.group);
        for (const QJsonValue &v : body.value("mentions").toArray()) {
            const QString s = v.isString() ? v.toString() : QString::number(qint64(v.toDouble()));
            if (s == QLatin1String("all")) {
                mentionAll = true;
                if (!mentions.contains(s))
                    mentions.append(s);
            } else if (members.contains(s.toLongLong()) && !mentions.contains(s)) {
                mentions.append(s);
            }
        }
    }
    if (chat.type != 2)
        mentionAll = false;

    const qint64 now = ctx.now();
    Store::Transaction tx(ctx.store);
    ctx.store
        .prepare(
            "INSERT INTO messages(chat_key, chat_type, from_user, to_user, group_id, "
            "client_msg_id, "
            "kind, content, media_url, meta, reply_to, mentions, mention_all, created_at) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .bind({chat.key, chat.type, me, chat.type == 1 ? QVariant(chat.peer) : QVariant(),
               chat.type == 2 ? QVariant(chat.group) : QVariant(),
               clientId.isEmpty() ? QVariant() : QVariant(clientId), kind,
               content ? QVariant(*content) : QVariant(),
               media.isEmpty() ? QVariant() : QVariant(media),
               meta.isEmpty() ? QVariant() : QVariant(compactJson(meta)),
               reply.isEmpty() ? QVariant() : QVariant(compactJson(reply)),
               mentions.isEmpty()
                   ? QVariant()
                   : QVariant(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(mentions))
                                                    .toJson(QJsonDocument::Compact))),
               mentionAll ? 1 : 0, now})
        .exec();
    const qint64 id = ctx.store.lastInsertId();
    for (qint64 u : ChatDirectory::participants(ctx, chat, me))
        ChatDirectory::ensureRow(ctx, u, chat, true);
    // Your own message is read by you.
    ctx.store
        .prepare("UPDATE conversations SET last_read_id = ? WHERE user_id = ? AND chat_key = ?")
        .bind({id, me, chat.key})
        .exec();
    tx.commit();
    const auto m = MessageCodec::load(ctx, id);
    if (notify)
        emitNewMessage(ctx, *m);
    return *m;
}

void MessageRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("POST", "/messages", [&ctx](ApiRequest &req) -> ApiReply {
        const MessageRow m = post(ctx, req.userId, req.json(), true);
        return MessageCodec::toJson(ctx, m, req.userId);
    });

    server.route("GET", "/messages", [&ctx](ApiRequest &req) -> ApiReply {
        const int type = req.queryInt("chat_type").value_or(1) == 2 ? 2 : 1;
        Chat chat;
        if (type == 2) {
            const qint64 gid = req.queryInt("group_id").value_or(0);
            ChatDirectory::requireMember(ctx, gid, req.userId);
            chat = ChatDirectory::group(gid);
        } else {
            const qint64 peer = req.queryInt("peer_id").value_or(0);
            if (peer <= 0 || peer == req.userId ||
                ctx.store.scalar("SELECT COUNT(*) FROM users WHERE id = ?", {peer}) == 0)
                throw ApiError::notFound(QStringLiteral("会话不存在"));
            chat = ChatDirectory::direct(req.userId, peer);
        }
        const qint64 limit = std::clamp<qint64>(req.queryInt("limit").value_or(30), 1, 100);
        // "before" is in whole seconds: everything older than the end of that second
        // comes back, so messages sharing the cursor's second are not skipped (clients
        // merge by id). A value in milliseconds is taken as an exact bound.
        qint64 bound = std::numeric_limits<qint64>::max();
        if (const auto b = req.queryInt("before"); b && *b > 0)
            bound = *b > 99'999'999'999LL ? *b : (*b + 1) * 1000;
        auto st = ctx.store.prepare(
            QByteArray(QByteArray("SELECT ") + MessageCodec::columns() + " FROM messages m WHERE " +
                       ChatDirectory::visibleSql() +
                       " AND m.created_at < ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?"));
        st.bind(
            {chat.key, ChatDirectory::floorId(ctx, req.userId, chat), req.userId, bound, limit});
        QJsonArray out;
        while (st.next())
            out.append(MessageCodec::toJson(ctx, MessageCodec::read(st), req.userId));
        return out;
    });

    server.route("POST", "/messages/:id/recall", [&ctx](ApiRequest &req) -> ApiReply {
        MessageRow m = loadVisible(ctx, req);
        if (m.fromUser != req.userId)
            throw ApiError(403, 4034, QStringLiteral("只能撤回自己的消息"));
        if (!m.recalled) {
            if (ctx.now() - m.createdAt >= qint64(ctx.opts.recallWindowS) * 1000)
                throw ApiError(403, 4034, QStringLiteral("消息发送超过2分钟，无法撤回"));
            ctx.store
                .prepare(
                    "UPDATE messages SET recalled = 1, content = '', media_url = NULL, meta = NULL "
                    "WHERE id = ?")
                .bind({m.id})
                .exec();
            m.recalled = true;
            fanOut(ctx, m, QStringLiteral("message_recalled"), eventBase(m));
        }
        return MessageCodec::toJson(ctx, m, req.userId);
    });

    server.route("DELETE", "/messages/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const MessageRow m = loadVisible(ctx, req);
        ctx.store.prepare("INSERT OR IGNORE INTO message_hidden(user_id, message_id) VALUES(?,?)")
            .bind({req.userId, m.id})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/messages/:id/delete-both", [&ctx](ApiRequest &req) -> ApiReply {
        const MessageRow m = loadVisible(ctx, req);
        if (m.chat.type != 1 || m.fromUser != req.userId)
            throw ApiError::forbidden(QStringLiteral("只能删除自己在单聊中发送的消息"));
        ctx.store.prepare("UPDATE messages SET deleted = 1 WHERE id = ?").bind({m.id}).exec();
        fanOut(ctx, m, QStringLiteral("message_both_deleted"), eventBase(m));
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/messages/:id/admin-delete", [&ctx](ApiRequest &req) -> ApiReply {
        const MessageRow m = loadVisible(ctx, req);
        if (m.chat.type != 2)
            throw ApiError::forbidden(QStringLiteral("只能删除群聊消息"));
        if (m.fromUser != req.userId && ChatDirectory::roleIn(ctx, m.chat.group, req.userId) < 1)
            throw ApiError::forbidden(QStringLiteral("只有群主和管理员可以删除他人的消息"));
        ctx.store.prepare("UPDATE messages SET deleted = 1 WHERE id = ?").bind({m.id}).exec();
        QJsonObject d = eventBase(m);
        d.insert("operator_id", QString::number(req.userId));
        fanOut(ctx, m, QStringLiteral("message_admin_deleted"), d);
        return QJsonValue(QJsonValue::Null);
    });

    server.route("GET", "/messages/:id/reads", [&ctx](ApiRequest &req) -> ApiReply {
        const MessageRow m = loadVisible(ctx, req);
        auto st = ctx.store.prepare(
            "SELECT r.user_id, u.nickname, u.avatar_url, r.read_at FROM message_reads r JOIN users "
            "u "
            "ON u.id = r.user_id WHERE r.message_id = ? ORDER BY r.read_at, r.user_id");
        st.bind({m.id});
        QJsonArray out;
        while (st.next())
            out.append(QJsonObject{{"id", QString::number(st.integer(0))},
                                   {"user_id", QString::number(st.integer(0))},
                                   {"nickname", st.text(1)},
                                   {"avatar_url", st.text(2)},
                                   {"read_at", double(st.integer(3))}});
        return out;
    });

    server.route("GET", "/favorites", [&ctx](ApiRequest &req) -> ApiReply {
        auto st = ctx.store.prepare(
            "SELECT id, item_type, content, media_url, filename, source, from_user_name, "
            "created_at "
            "FROM favorites WHERE user_id = ? ORDER BY id DESC");
        st.bind({req.userId});
        QJsonArray out;
        while (st.next()) {
            QJsonObject o{{"id", QString::number(st.integer(0))},
                          {"item_type", st.text(1)},
                          {"created_at", double(st.integer(7))}};
            if (!st.isNull(2))
                o.insert("content", st.text(2));
            if (!st.isNull(3))
                o.insert("media_url", st.text(3));
            if (!st.isNull(4))
                o.insert("filename", st.text(4));
            if (!st.isNull(5))
                o.insert("source", st.text(5));
            if (!st.isNull(6))
                o.insert("from_user_name", st.text(6));
            out.append(o);
        }
        return out;
    });

    server.route("POST", "/favorites", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        const QString type =
            JsonInput::string(body.value("item_type")).value_or(QStringLiteral("text"));
        if (!kKinds.contains(type))
            throw ApiError::badRequest(QStringLiteral("不支持的收藏类型"));
        const auto content = JsonInput::string(body.value("content"));
        if (content && content->size() > 5000)
            throw ApiError::badRequest(QStringLiteral("内容过长"));
        const QString media = JsonInput::string(body.value("media_url")).value_or(QString());
        if (!media.isEmpty() && !isMediaRef(media))
            throw ApiError::badRequest(QStringLiteral("文件地址无效"));
        const QString source =
            JsonInput::string(body.value("source")).value_or(QString()).left(200);
        // The source names the chat; its name is shown under the favourite.
        QString fromName;
        if (source.startsWith(QLatin1String("chat:"))) {
            try {
                const Chat chat = ChatDirectory::fromClientKey(ctx, source.mid(5), req.userId);
                fromName = chat.type == 2 ? [&] {
                    auto g = ctx.store.prepare("SELECT name FROM groups WHERE id = ?");
                    g.bind({chat.group});
                    return g.next() ? g.text(0) : QString();
                }()
                                          : UserRecords::nickname(ctx, chat.peer);
            } catch (const ApiError &) {
            }
        }
        QString filename = JsonInput::string(body.value("filename")).value_or(QString()).left(255);
        if (filename.isEmpty() && type == QLatin1String("file"))
            filename = content.value_or(QString()).left(255);
        ctx.store
            .prepare(
                "INSERT INTO favorites(user_id, item_type, content, media_url, filename, source, "
                "from_user_name, created_at) VALUES(?,?,?,?,?,?,?,?)")
            .bind({req.userId, type, content ? QVariant(*content) : QVariant(),
                   media.isEmpty() ? QVariant() : QVariant(media),
                   filename.isEmpty() ? QVariant() : QVariant(filename),
                   source.isEmpty() ? QVariant() : QVariant(source),
                   fromName.isEmpty() ? QVariant() : QVariant(fromName), ctx.now()})
            .exec();
        return QJsonObject{{"id", QString::number(ctx.store.lastInsertId())}};
    });

    server.route("DELETE", "/favorites/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const int n = ctx.store.prepare("DELETE FROM favorites WHERE id = ? AND user_id = ?")
                          .bind({req.idParam("id"), req.userId})
                          .exec();
        if (n == 0)
            throw ApiError::notFound(QStringLiteral("收藏不存在"));
        return QJsonValue(QJsonValue::Null);
    });
}

#include "conversation_routes.h"

#include "api_error.h"
#include "chat_directory.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "message_codec.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>
#include <QMap>

namespace {

QJsonObject listEntry(ServerContext &ctx, qint64 uid, const Chat &chat, const Statement &row) {
    // row: pinned, muted, last_read_id, cleared_at, draft, updated_at
    const QString key = ChatDirectory::clientKey(chat, uid);
    QJsonObject o{{"id", key},
                  {"kind", chat.type == 2 ? "group" : "p2p"},
                  {"type", chat.type},
                  {"pinned", row.integer(0) != 0},
                  {"muted", row.integer(1) != 0},
                  {"updated_at", double(row.integer(5))}};
    if (!row.isNull(3))
        o.insert("cleared_at", double(row.integer(3)));
    if (!row.text(4).isEmpty())
        o.insert("draft", row.text(4));
    if (chat.type == 2) {
        auto g = ctx.store.prepare(
            "SELECT name, avatar_url, (SELECT COUNT(*) FROM group_members WHERE group_id = g.id) "
            "FROM groups g WHERE id = ?");
        g.bind({chat.group});
        if (g.next()) {
            o.insert("name", g.text(0));
            o.insert("avatar_url", g.text(1));
            o.insert("member_count", double(g.integer(2)));
        }
        o.insert("group_id", QString::number(chat.group));
    } else {
        auto p = ctx.store.prepare(
            "SELECT u.nickname, u.avatar_url, f.remark FROM users u LEFT JOIN friendships f "
            "ON f.user_id = ? AND f.friend_id = u.id WHERE u.id = ?");
        p.bind({uid, chat.peer});
        if (p.next()) {
            o.insert("name", p.text(2).isEmpty() ? p.text(0) : p.text(2));
            o.insert("peer_nickname", p.text(0));
            o.insert("avatar_url", p.text(1));
        }
        o.insert("peer_id", QString::number(chat.peer));
    }
    const qint64 floor = ChatDirectory::floorId(ctx, uid, chat);
    auto last = ctx.store.prepare(
        QByteArray(QByteArray("SELECT ") + MessageCodec::columns() + " FROM messages m WHERE " +
                   ChatDirectory::visibleSql() + " ORDER BY m.id DESC LIMIT 1"));
    last.bind({chat.key, floor, uid});
    QJsonValue readByPeer = QJsonValue::Null;
    if (last.next()) {
        const MessageRow m = MessageCodec::read(last);
        o.insert("last_text", MessageCodec::preview(ctx, m, uid));
        o.insert("last_message", MessageCodec::preview(ctx, m, uid));
        o.insert("last_kind", m.kind);
        o.insert("last_time", double(m.createdAt));
        o.insert("last_sender_id", QString::number(m.fromUser));
        o.insert("last_message_id", QString::number(m.id));
        if (chat.type == 1 && m.fromUser == uid)
            readByPeer = ctx.store.scalar(
                             "SELECT COUNT(*) FROM message_reads WHERE message_id = ? "
                             "AND user_id = ?",
                             {m.id, chat.peer}) > 0;
    } else {
        o.insert("last_text", QString());
        o.insert("last_time", QJsonValue::Null);
    }
    o.insert("last_read_by_peer", readByPeer);
    const qint64 lastRead = qMax(row.integer(2), floor);
    o.insert("unread",
             double(ctx.store.scalar(
                 QByteArray(QByteArray("SELECT COUNT(*) FROM messages m WHERE ") +
                            ChatDirectory::visibleSql() + " AND m.id > ? AND m.from_user != ?"),
                 {chat.key, floor, uid, lastRead, uid})));
    return o;
}

Chat chatOfRow(qint64 uid, int type, qint64 target) {
    return type == 2 ? ChatDirectory::group(target) : ChatDirectory::direct(uid, target);
}

}  // namespace

void ConversationRoutes::markRead(ServerContext &ctx, qint64 uid, const Chat &chat) {
    ChatDirectory::ensureRow(ctx, uid, chat, false);
    const qint64 floor = ChatDirectory::floorId(ctx, uid, chat);
    const qint64 lastRead =
        qMax(floor, ctx.store.scalar(
                        "SELECT last_read_id FROM conversations WHERE user_id = ? AND chat_key = ?",
                        {uid, chat.key}));
    const qint64 maxId =
        ctx.store.scalar("SELECT MAX(id) FROM messages WHERE chat_key = ?", {chat.key});
    const qint64 now = ctx.now();
    QMap<qint64, QJsonArray> bySender;
    if (maxId > lastRead) {
        Store::Transaction tx(ctx.store);
        auto st = ctx.store.prepare(
            QByteArray(QByteArray("SELECT m.id, m.from_user FROM messages m WHERE ") +
                       ChatDirectory::visibleSql() +
                       " AND m.id > ? AND m.id <= ? AND m.from_user != ? "
                       "ORDER BY m.id DESC LIMIT 2000"));
        st.bind({chat.key, floor, uid, lastRead, maxId, uid});
        auto ins = ctx.store.prepare(
            "INSERT OR IGNORE INTO message_reads(message_id, user_id, read_at) VALUES(?,?,?)");
        while (st.next()) {
            ins.bind({st.integer(0), uid, now}).exec();
            bySender[st.integer(1)].prepend(QString::number(st.integer(0)));
        }
        ctx.store
            .prepare("UPDATE conversations SET last_read_id = ? WHERE user_id = ? AND chat_key = ?")
            .bind({maxId, uid, chat.key})
            .exec();
        tx.commit();
    }
    for (auto it = bySender.begin(); it != bySender.end(); ++it) {
        QJsonObject d{{"message_ids", it.value()},
                      {"reader_id", QString::number(uid)},
                      {"chat_type", chat.type},
                      {"read_at", double(now)},
                      {"conversation_id", ChatDirectory::clientKey(chat, it.key())}};
        if (chat.type == 2)
            d.insert("group_id", QString::number(chat.group));
        else
            d.insert("peer_id", QString::number(uid));
        ctx.hub->send(it.key(), QStringLiteral("message_read"), d);
    }
    // The reader's own devices clear their unread badge.
    QJsonObject mine{
        {"conversation_id", ChatDirectory::clientKey(chat, uid)},
        {"peer_ids", chat.type == 1 ? QJsonArray{QString::number(chat.peer)} : QJsonArray{}},
        {"group_ids", chat.type == 2 ? QJsonArray{QString::number(chat.group)} : QJsonArray{}}};
    ctx.hub->send(uid, QStringLiteral("conv_read"), mine);
}

void ConversationRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/conversations", [&ctx](ApiRequest &req) -> ApiReply {
        auto st = ctx.store.prepare(
            "SELECT chat_type, target_id, pinned, muted, last_read_id, cleared_at, draft, "
            "updated_at "
            "FROM conversations c WHERE user_id = ? AND hidden = 0 AND (chat_type = 1 OR EXISTS "
            "(SELECT 1 FROM group_members gm JOIN groups g ON g.id = gm.group_id WHERE "
            "gm.group_id = c.target_id AND gm.user_id = c.user_id AND g.dissolved = 0))");
        st.bind({req.userId});
        QList<QJsonObject> items;
        while (st.next()) {
            const Chat chat = chatOfRow(req.userId, int(st.integer(0)), st.integer(1));
            auto row = ctx.store.prepare(
                "SELECT pinned, muted, last_read_id, cleared_at, draft, updated_at FROM "
                "conversations "
                "WHERE user_id = ? AND chat_key = ?");
            row.bind({req.userId, chat.key});
            if (row.next())
                items.append(listEntry(ctx, req.userId, chat, row));
        }
        std::sort(items.begin(), items.end(), [](const QJsonObject &a, const QJsonObject &b) {
            if (a.value("pinned").toBool() != b.value("pinned").toBool())
                return a.value("pinned").toBool();
            const double ta = a.value("last_time").isNull() ? a.value("updated_at").toDouble()
                                                            : a.value("last_time").toDouble();
            const double tb = b.value("last_time").isNull() ? b.value("updated_at").toDouble()
                                                            : b.value("last_time").toDouble();
            return ta > tb;
        });
        QJsonArray out;
        for (const auto &o : items)
            out.append(o);
        return out;
    });

    server.route("POST", "/conversations/:key/read", [&ctx](ApiRequest &req) -> ApiReply {
        const Chat chat = ChatDirectory::fromClientKey(ctx, req.params.value("key"), req.userId);
        markRead(ctx, req.userId, chat);
        return QJsonObject{{"unread", 0}};
    });

    auto flagRoute = [&server, &ctx](const char *path, const char *key, const char *column) {
        server.route("POST", QString::fromLatin1(path),
                     [&ctx, key, column](ApiRequest &req) -> ApiReply {
                         const Chat chat =
                             ChatDirectory::fromClientKey(ctx, req.params.value("key"), req.userId);
                         const auto v = JsonInput::flag(req.json().value(QLatin1String(key)));
                         if (!v)
                             throw ApiError::badRequest();
                         ChatDirectory::ensureRow(ctx, req.userId, chat, false);
                         const QByteArray sql = QByteArray("UPDATE conversations SET ") + column +
                                                " = ? WHERE user_id = ? AND chat_key = ?";
                         ctx.store.prepare(sql).bind({*v ? 1 : 0, req.userId, chat.key}).exec();
                         return QJsonObject{{QLatin1String(key), *v}};
                     });
    };
    flagRoute("/conversations/:key/pin", "pinned", "pinned");
    flagRoute("/conversations/:key/mute", "muted", "muted");

    server.route("DELETE", "/conversations/:key", [&ctx](ApiRequest &req) -> ApiReply {
        const Chat chat = ChatDirectory::fromClientKey(ctx, req.params.value("key"), req.userId);
        ChatDirectory::ensureRow(ctx, req.userId, chat, false);
        const qint64 maxId =
            ctx.store.scalar("SELECT MAX(id) FROM messages WHERE chat_key = ?", {chat.key});
        ctx.store
            .prepare(
                "UPDATE conversations SET hidden = 1, last_read_id = MAX(last_read_id, ?) "
                "WHERE user_id = ? AND chat_key = ?")
            .bind({maxId, req.userId, chat.key})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/conversations/:key/clear", [&ctx](ApiRequest &req) -> ApiReply {
        const Chat chat = ChatDirectory::fromClientKey(ctx, req.params.value("key"), req.userId);
        ChatDirectory::ensureRow(ctx, req.userId, chat, false);
        const qint64 maxId =
            ctx.store.scalar("SELECT MAX(id) FROM messages WHERE chat_key = ?", {chat.key});
        ctx.store
            .prepare(
                "UPDATE conversations SET cleared_id = ?, cleared_at = ?, "
                "last_read_id = MAX(last_read_id, ?) WHERE user_id = ? AND chat_key = ?")
            .bind({maxId, ctx.now(), maxId, req.userId, chat.key})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });
}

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

// The whole list in one statement: each conversation with its group or peer,
// its newest visible message and its unread count, found through the
// (chat_key, id) index instead of a query per row.
QByteArray listSql() {
    return QByteArray(
               "WITH conv AS (SELECT c.chat_key, c.chat_type, c.target_id, c.pinned, "
               "c.muted, c.last_read_id, c.cleared_at, c.draft, c.updated_at, "
               "MAX(c.cleared_id, CASE WHEN c.chat_type = 2 THEN "
               "COALESCE(gm.first_msg_id, 0) ELSE 0 END) AS floor "
               "FROM conversations c LEFT JOIN group_members gm ON c.chat_type = 2 AND "
               "gm.group_id = c.target_id AND gm.user_id = c.user_id LEFT JOIN groups g0 "
               "ON c.chat_type = 2 AND g0.id = c.target_id WHERE c.user_id = ? AND "
               "c.hidden = 0 AND (c.chat_type = 1 OR (gm.user_id IS NOT NULL AND "
               "g0.dissolved = 0))), "
               "head AS (SELECT conv.*, (SELECT m.id FROM messages m WHERE "
               "m.chat_key = conv.chat_key AND m.deleted = 0 AND m.id > conv.floor AND "
               "NOT EXISTS (SELECT 1 FROM message_hidden h WHERE h.user_id = ? AND "
               "h.message_id = m.id) ORDER BY m.id DESC LIMIT 1) AS last_id, "
               "(SELECT COUNT(*) FROM messages m WHERE m.chat_key = conv.chat_key AND "
               "m.deleted = 0 AND m.id > MAX(conv.floor, conv.last_read_id) AND "
               "m.from_user != ? AND NOT EXISTS (SELECT 1 FROM message_hidden h WHERE "
               "h.user_id = ? AND h.message_id = m.id)) AS unread FROM conv) SELECT ") +
           MessageCodec::columns() +
           ", head.chat_type, head.target_id, head.pinned, head.muted, head.cleared_at, "
           "head.draft, head.updated_at, head.unread, g.id, g.name, g.avatar_url, "
           "(SELECT COUNT(*) FROM group_members WHERE group_id = g.id), u.id, u.nickname, "
           "u.avatar_url, f.remark, (SELECT COUNT(*) FROM message_reads r WHERE "
           "r.message_id = m.id AND r.user_id = head.target_id) FROM head "
           "LEFT JOIN groups g ON head.chat_type = 2 AND g.id = head.target_id "
           "LEFT JOIN users u ON head.chat_type = 1 AND u.id = head.target_id "
           "LEFT JOIN friendships f ON head.chat_type = 1 AND f.user_id = ? AND "
           "f.friend_id = head.target_id LEFT JOIN messages m ON m.id = head.last_id";
}

// Columns of listSql() after the message's.
enum ListCol : int {
    kType = 17,
    kTarget,
    kPinned,
    kMuted,
    kClearedAt,
    kDraft,
    kUpdatedAt,
    kUnread,
    kGroupId,
    kGroupName,
    kGroupAvatar,
    kMemberCount,
    kUserId,
    kNickname,
    kUserAvatar,
    kRemark,
    kPeerReads,
};

QJsonObject listEntry(ServerContext &ctx, qint64 uid, const Chat &chat, const Statement &row) {
    const QString key = ChatDirectory::clientKey(chat, uid);
    QJsonObject o{{"id", key},
                  {"kind", chat.type == 2 ? "group" : "p2p"},
                  {"type", chat.type},
                  {"pinned", row.integer(kPinned) != 0},
                  {"muted", row.integer(kMuted) != 0},
                  {"updated_at", double(row.integer(kUpdatedAt))}};
    if (!row.isNull(kClearedAt))
        o.insert("cleared_at", double(row.integer(kClearedAt)));
    if (!row.text(kDraft).isEmpty())
        o.insert("draft", row.text(kDraft));
    if (chat.type == 2) {
        if (!row.isNull(kGroupId)) {
            o.insert("name", row.text(kGroupName));
            o.insert("avatar_url", row.text(kGroupAvatar));
            o.insert("member_count", double(row.integer(kMemberCount)));
        }
        o.insert("group_id", QString::number(chat.group));
    } else {
        if (!row.isNull(kUserId)) {
            const QString remark = row.text(kRemark);
            o.insert("name", remark.isEmpty() ? row.text(kNickname) : remark);
            o.insert("peer_nickname", row.text(kNickname));
            o.insert("avatar_url", row.text(kUserAvatar));
        }
        o.insert("peer_id", QString::number(chat.peer));
    }
    QJsonValue readByPeer = QJsonValue::Null;
    if (!row.isNull(0)) {
        const MessageRow m = MessageCodec::read(row);
        o.insert("last_text", MessageCodec::preview(ctx, m, uid));
        o.insert("last_message", MessageCodec::preview(ctx, m, uid));
        o.insert("last_kind", m.kind);
        o.insert("last_time", double(m.createdAt));
        o.insert("last_sender_id", QString::number(m.fromUser));
        o.insert("last_message_id", QString::number(m.id));
        if (chat.type == 1 && m.fromUser == uid)
            readByPeer = row.integer(kPeerReads) > 0;
    } else {
        o.insert("last_text", QString());
        o.insert("last_time", QJsonValue::Null);
    }
    o.insert("last_read_by_peer", readByPeer);
    o.insert("unread", double(row.integer(kUnread)));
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
        auto st = ctx.store.prepare(listSql());
        st.bind({req.userId, req.userId, req.userId, req.userId, req.userId});
        QList<QJsonObject> items;
        while (st.next()) {
            const Chat chat = chatOfRow(req.userId, int(st.integer(kType)), st.integer(kTarget));
            items.append(listEntry(ctx, req.userId, chat, st));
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

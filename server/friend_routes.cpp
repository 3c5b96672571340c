#include "friend_routes.h"

#include "api_error.h"
#include "chat_directory.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>

namespace {

QJsonObject requestJson(ServerContext &ctx, const Statement &st) {
    // id, from_user, message, status, created_at, updated_at
    QJsonObject o = UserRecords::brief(ctx, st.integer(1));
    o.insert("user_id", o.value("id"));
    o.insert("from_user", o.value("id"));
    o.insert("id", QString::number(st.integer(0)));
    o.insert("message", st.text(2));
    o.insert("status", int(st.integer(3)));
    o.insert("created_at", double(st.integer(4)));
    o.insert("updated_at", double(st.integer(5)));
    return o;
}

void notifyAccepted(ServerContext &ctx, qint64 requester, qint64 accepter, qint64 requestId) {
    ctx.hub->send(requester, QStringLiteral("friend_accepted"),
                  QJsonObject{{"request_id", QString::number(requestId)},
                              {"user_id", QString::number(accepter)},
                              {"friend", UserRecords::brief(ctx, accepter)}});
    ctx.hub->send(accepter, QStringLiteral("friend_accepted"),
                  QJsonObject{{"request_id", QString::number(requestId)},
                              {"user_id", QString::number(requester)},
                              {"friend", UserRecords::brief(ctx, requester)}});
}

qint64 ownGroup(ServerContext &ctx, ApiRequest &req) {
    const qint64 id = req.idParam("id");
    if (ctx.store.scalar("SELECT COUNT(*) FROM friend_groups WHERE id = ? AND user_id = ?",
                         {id, req.userId}) == 0)
        throw ApiError::notFound(QStringLiteral("分组不存在"));
    return id;
}

QString groupName(const QJsonObject &body) {
    QString n = JsonInput::string(body.value("name")).value_or(QString()).trimmed();
    if (n.isEmpty() || n.size() > 20)
        throw ApiError::badRequest(QStringLiteral("分组名称需为 1-20 个字符"));
    return n;
}

}  // namespace

void FriendRoutes::befriend(ServerContext &ctx, qint64 a, qint64 b) {
    const qint64 now = ctx.now();
    auto ins = ctx.store.prepare(
        "INSERT OR IGNORE INTO friendships(user_id, friend_id, group_id, created_at) "
        "VALUES(?,?,?,?)");
    ins.bind({a, b, UserRecords::defaultFriendGroup(ctx, a), now}).exec();
    auto ins2 = ctx.store.prepare(
        "INSERT OR IGNORE INTO friendships(user_id, friend_id, group_id, created_at) "
        "VALUES(?,?,?,?)");
    ins2.bind({b, a, UserRecords::defaultFriendGroup(ctx, b), now}).exec();
    // Any request still pending between them is settled by the friendship.
    ctx.store
        .prepare(
            "UPDATE friend_requests SET status = 1, updated_at = ? WHERE status = 0 AND "
            "((from_user = ? AND to_user = ?) OR (from_user = ? AND to_user = ?))")
        .bind({now, a, b, b, a})
        .exec();
}

void FriendRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/friends", [&ctx](ApiRequest &req) -> ApiReply {
        auto st = ctx.store.prepare(
            "SELECT u.id, u.nickname, u.avatar_url, u.xid, u.phone, u.signature, f.remark, "
            "f.group_id "
            "FROM friendships f JOIN users u ON u.id = f.friend_id WHERE f.user_id = ? ORDER BY "
            "f.created_at");
        st.bind({req.userId});
        QJsonArray out;
        while (st.next())
            out.append(QJsonObject{{"id", QString::number(st.integer(0))},
                                   {"friend_id", QString::number(st.integer(0))},
                                   {"nickname", st.text(1)},
                                   {"avatar_url", st.text(2)},
                                   {"xid", st.text(3)},
                                   {"phone", st.text(4)},
                                   {"signature", st.text(5)},
                                   {"remark", st.text(6)},
                                   {"group_id", QString::number(st.integer(7))},
                                   {"online", ctx.hub->isOnline(st.integer(0))}});
        return out;
    });

    server.route("GET", "/friends/requests", [&ctx](ApiRequest &req) -> ApiReply {
        auto st = ctx.store.prepare(
            "SELECT id, from_user, message, status, created_at, updated_at FROM friend_requests "
            "WHERE to_user = ? ORDER BY updated_at DESC, id DESC LIMIT 200");
        st.bind({req.userId});
        QJsonArray out;
        while (st.next())
            out.append(requestJson(ctx, st));
        return out;
    });

    server.route("POST", "/friends/requests", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        const auto target = JsonInput::id(body.value("target_id"));
        if (!target || !UserRecords::exists(ctx, *target))
            throw ApiError::notFound(QStringLiteral("用户不存在"));
        if (*target == req.userId)
            throw ApiError::badRequest(QStringLiteral("不能添加自己为好友"));
        if (UserRecords::isFriend(ctx, req.userId, *target))
            throw ApiError::conflict(QStringLiteral("对方已经是你的好友"));
        const QString message =
            JsonInput::string(body.value("message")).value_or(QString()).trimmed();
        if (message.size() > 50)
            throw ApiError::badRequest(QStringLiteral("验证消息不能超过 50 个字"));
        const qint64 now = ctx.now();
        // Two people asking each other, or a user who takes everyone: friends at once.
        const qint64 reverse = ctx.store.scalar(
            "SELECT id FROM friend_requests WHERE from_user = ? AND to_user = ? AND status = 0",
            {*target, req.userId});
        const bool verify =
            JsonInput::flag(UserRecords::settings(ctx, *target).value("add_friend_verify"))
                .value_or(true);
        if (reverse > 0 || !verify) {
            befriend(ctx, req.userId, *target);
            notifyAccepted(ctx, req.userId, *target, reverse);
            return QJsonObject{{"status", 1}, {"id", QString::number(reverse)}};
        }
        qint64 id = ctx.store.scalar(
            "SELECT id FROM friend_requests WHERE from_user = ? AND to_user = ? AND status = 0",
            {req.userId, *target});
        if (id > 0) {
            ctx.store.prepare("UPDATE friend_requests SET message = ?, updated_at = ? WHERE id = ?")
                .bind({message, now, id})
                .exec();
        } else {
            ctx.store
                .prepare(
                    "INSERT INTO friend_requests(from_user, to_user, message, status, created_at, "
                    "updated_at) VALUES(?,?,?,0,?,?)")
                .bind({req.userId, *target, message, now, now})
                .exec();
            id = ctx.store.lastInsertId();
        }
        QJsonObject ev = UserRecords::brief(ctx, req.userId);
        ev.insert("from_user", ev.value("id"));
        ev.insert("request_id", QString::number(id));
        ev.insert("id", QString::number(id));
        ev.insert("message", message);
        ctx.hub->send(*target, QStringLiteral("friend_request"), ev);
        return QJsonObject{{"status", 0}, {"id", QString::number(id)}};
    });

    auto decide = [&ctx](ApiRequest &req, bool accept) -> ApiReply {
        const qint64 id = req.idParam("id");
        auto st = ctx.store.prepare(
            "SELECT from_user, status FROM friend_requests WHERE id = ? AND to_user = ?");
        st.bind({id, req.userId});
        if (!st.next())
            throw ApiError::notFound(QStringLiteral("好友申请不存在"));
        const qint64 from = st.integer(0);
        if (st.integer(1) != 0)
            throw ApiError::conflict(QStringLiteral("该申请已处理"));
        if (accept) {
            if (!UserRecords::exists(ctx, from))
                throw ApiError::notFound(QStringLiteral("用户不存在"));
            befriend(ctx, from, req.userId);
            ctx.store.prepare("UPDATE friend_requests SET status = 1, updated_at = ? WHERE id = ?")
                .bind({ctx.now(), id})
                .exec();
            notifyAccepted(ctx, from, req.userId, id);
        } else {
            ctx.store.prepare("UPDATE friend_requests SET status = 2, updated_at = ? WHERE id = ?")
                .bind({ctx.now(), id})
                .exec();
        }
        return QJsonObject{{"status", accept ? 1 : 2}};
    };
    server.route("POST", "/friends/requests/:id/accept",
                 [decide](ApiRequest &req) { return decide(req, true); });
    server.route("POST", "/friends/requests/:id/reject",
                 [decide](ApiRequest &req) { return decide(req, false); });

    server.route("PATCH", "/friends/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 fid = req.idParam("id");
        if (!UserRecords::isFriend(ctx, req.userId, fid))
            throw ApiError::notFound(QStringLiteral("好友不存在"));
        const QJsonObject body = req.json();
        if (body.contains("remark")) {
            const auto r = JsonInput::string(body.value("remark"));
            if (!r && !body.value("remark").isNull())
                throw ApiError::badRequest();
            const QString remark = r.value_or(QString()).trimmed();
            if (remark.size() > 32)
                throw ApiError::badRequest(QStringLiteral("备注不能超过 32 个字"));
            ctx.store
                .prepare("UPDATE friendships SET remark = ? WHERE user_id = ? AND friend_id = ?")
                .bind({remark.isEmpty() ? QVariant() : QVariant(remark), req.userId, fid})
                .exec();
        }
        if (body.contains("group_id")) {
            const auto g = JsonInput::id(body.value("group_id"));
            if (!g ||
                ctx.store.scalar("SELECT COUNT(*) FROM friend_groups WHERE id = ? AND user_id = ?",
                                 {*g, req.userId}) == 0)
                throw ApiError::notFound(QStringLiteral("分组不存在"));
            ctx.store
                .prepare("UPDATE friendships SET group_id = ? WHERE user_id = ? AND friend_id = ?")
                .bind({*g, req.userId, fid})
                .exec();
        }
        return QJsonValue(QJsonValue::Null);
    });

    server.route("DELETE", "/friends/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 fid = req.idParam("id");
        if (!UserRecords::isFriend(ctx, req.userId, fid))
            throw ApiError::notFound(QStringLiteral("好友不存在"));
        Store::Transaction tx(ctx.store);
        ctx.store
            .prepare(
                "DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR "
                "(user_id = ? AND friend_id = ?)")
            .bind({req.userId, fid, fid, req.userId})
            .exec();
        // The chat history goes with the friend, for the one who deleted.
        const Chat chat = ChatDirectory::direct(req.userId, fid);
        ChatDirectory::ensureRow(ctx, req.userId, chat, false);
        const qint64 maxId =
            ctx.store.scalar("SELECT MAX(id) FROM messages WHERE chat_key = ?", {chat.key});
        ctx.store
            .prepare(
                "UPDATE conversations SET hidden = 1, cleared_id = ?, cleared_at = ?, "
                "last_read_id = MAX(last_read_id, ?) WHERE user_id = ? AND chat_key = ?")
            .bind({maxId, ctx.now(), maxId, req.userId, chat.key})
            .exec();
        tx.commit();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("GET", "/friend-groups", [&ctx](ApiRequest &req) -> ApiReply {
        UserRecords::defaultFriendGroup(ctx, req.userId);
        auto st = ctx.store.prepare(
            "SELECT g.id, g.name, g.is_default, (SELECT COUNT(*) FROM friendships f WHERE "
            "f.user_id = g.user_id AND f.group_id = g.id) FROM friend_groups g WHERE g.user_id = ? "
            "ORDER BY g.is_default DESC, g.id");
        st.bind({req.userId});
        QJsonArray out;
        while (st.next())
            out.append(QJsonObject{{"id", QString::number(st.integer(0))},
                                   {"name", st.text(1)},
                                   {"is_default", st.integer(2) != 0},
                                   {"count", double(st.integer(3))}});
        return out;
    });

    server.route("POST", "/friend-groups", [&ctx](ApiRequest &req) -> ApiReply {
        const QString name = groupName(req.json());
        UserRecords::defaultFriendGroup(ctx, req.userId);
        if (ctx.store.scalar("SELECT COUNT(*) FROM friend_groups WHERE user_id = ?",
                             {req.userId}) >= 50)
            throw ApiError::badRequest(QStringLiteral("分组数量已达上限"));
        if (ctx.store.scalar("SELECT COUNT(*) FROM friend_groups WHERE user_id = ? AND name = ?",
                             {req.userId, name}) > 0)
            throw ApiError::conflict(QStringLiteral("分组名称已存在"));
        ctx.store.prepare("INSERT INTO friend_groups(user_id, name, created_at) VALUES(?,?,?)")
            .bind({req.userId, name, ctx.now()})
            .exec();
        return QJsonObject{{"id", QString::number(ctx.store.lastInsertId())}, {"name", name}};
    });

    server.route("PATCH", "/friend-groups/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = ownGroup(ctx, req);
        if (ctx.store.scalar("SELECT is_default FROM friend_groups WHERE id = ?", {id}) != 0)
            throw ApiError::forbidden(QStringLiteral("默认分组不能修改"));
        const QString name = groupName(req.json());
        ctx.store.prepare("UPDATE friend_groups SET name = ? WHERE id = ?").bind({name, id}).exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("DELETE", "/friend-groups/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = ownGroup(ctx, req);
        if (ctx.store.scalar("SELECT is_default FROM friend_groups WHERE id = ?", {id}) != 0)
            throw ApiError::forbidden(QStringLiteral("默认分组不能删除"));
        Store::Transaction tx(ctx.store);
        ctx.store.prepare("UPDATE friendships SET group_id = ? WHERE user_id = ? AND group_id = ?")
            .bind({UserRecords::defaultFriendGroup(ctx, req.userId), req.userId, id})
            .exec();
        ctx.store.prepare("DELETE FROM friend_groups WHERE id = ?").bind({id}).exec();
        tx.commit();
        return QJsonValue(QJsonValue::Null);
    });
}

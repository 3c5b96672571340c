#include "group_routes.h"

#include "api_error.h"
#include "chat_directory.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "message_codec.h"
#include "message_routes.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>

namespace {

constexpr int kMaxMembers = 500;

QJsonObject groupJson(ServerContext &ctx, qint64 gid, qint64 viewer) {
    auto st = ctx.store.prepare(
        "SELECT id, name, avatar_url, announcement, owner_id, mute_all, created_at, "
        "(SELECT COUNT(*) FROM group_members WHERE group_id = g.id) FROM groups g WHERE id = ?");
    st.bind({gid});
    if (!st.next())
        return {};
    return QJsonObject{{"id", QString::number(st.integer(0))},
                       {"name", st.text(1)},
                       {"avatar_url", st.text(2)},
                       {"announcement", st.text(3)},
                       {"owner_id", QString::number(st.integer(4))},
                       {"mute_all", st.integer(5) != 0},
                       {"created_at", double(st.integer(6))},
                       {"member_count", double(st.integer(7))},
                       {"my_role", ChatDirectory::roleIn(ctx, gid, viewer)}};
}

void announce(ServerContext &ctx, qint64 gid, qint64 op, const QJsonObject &changes,
              const QList<qint64> &alsoTell = {}) {
    QList<qint64> to = ChatDirectory::members(ctx, gid);
    for (qint64 u : alsoTell)
        if (!to.contains(u))
            to.append(u);
    ctx.hub->sendToUsers(to, QStringLiteral("group_updated"),
                         QJsonObject{{"group_id", QString::number(gid)},
                                     {"operator_id", QString::number(op)},
                                     {"changes", changes}});
}

QJsonArray idTexts(const QList<qint64> &ids) {
    QJsonArray a;
    for (qint64 id : ids)
        a.append(QString::number(id));
    return a;
}

// Adds the users (existing, not yet members); returns who was added.
QList<qint64> addMembers(ServerContext &ctx, qint64 gid, const QList<qint64> &ids) {
    const qint64 now = ctx.now();
    const Chat chat = ChatDirectory::group(gid);
    const qint64 floor =
        ctx.store.scalar("SELECT MAX(id) FROM messages WHERE chat_key = ?", {chat.key});
    QList<qint64> added;
    for (qint64 uid : ids) {
        if (!UserRecords::exists(ctx, uid) || ChatDirectory::roleIn(ctx, gid, uid) >= 0)
            continue;
        ctx.store
            .prepare(
                "INSERT INTO group_members(group_id, user_id, role, joined_at, first_msg_id) "
                "VALUES(?,?,0,?,?)")
            .bind({gid, uid, now, floor})
            .exec();
        ChatDirectory::ensureRow(ctx, uid, chat, true);
        // Rejoining starts a fresh history.
        ctx.store
            .prepare(
                "UPDATE conversations SET cleared_id = MAX(cleared_id, ?) WHERE user_id = ? AND "
                "chat_key = ?")
            .bind({floor, uid, chat.key})
            .exec();
        added.append(uid);
    }
    return added;
}

void systemMessage(ServerContext &ctx, qint64 gid, qint64 op, const QString &text) {
    MessageRoutes::post(ctx, op,
                        QJsonObject{{"chat_type", 2},
                                    {"group_id", QString::number(gid)},
                                    {"msg_type", "system"},
                                    {"content", text}},
                        true);
}

QString names(ServerContext &ctx, const QList<qint64> &ids) {
    QStringList n;
    for (qint64 id : ids.mid(0, 10))
        n.append(UserRecords::nickname(ctx, id));
    return n.join(QStringLiteral("、")) + (ids.size() > 10 ? QStringLiteral(" 等") : QString());
}

int requireRole(ServerContext &ctx, qint64 gid, qint64 uid, int atLeast, const QString &msg) {
    const int role = ChatDirectory::requireMember(ctx, gid, uid);
    if (role < atLeast)
        throw ApiError::forbidden(msg);
    return role;
}

const QString kAdminsOnly = QStringLiteral("只有群主和管理员可以进行此操作");
const QString kOwnerOnly = QStringLiteral("只有群主可以进行此操作");

}  // namespace

qint64 GroupRoutes::create(ServerContext &ctx, qint64 owner, const QString &name,
                           const QList<qint64> &members, bool notify) {
    const qint64 now = ctx.now();
    ctx.store.prepare("INSERT INTO groups(name, owner_id, created_at) VALUES(?,?,?)")
        .bind({name, owner, now})
        .exec();
    const qint64 gid = ctx.store.lastInsertId();
    ctx.store
        .prepare("INSERT INTO group_members(group_id, user_id, role, joined_at) VALUES(?,?,2,?)")
        .bind({gid, owner, now})
        .exec();
    ChatDirectory::ensureRow(ctx, owner, ChatDirectory::group(gid), true);
    const QList<qint64> added = addMembers(ctx, gid, members);
    if (notify && !added.isEmpty())
        systemMessage(ctx, gid, owner,
                      UserRecords::nickname(ctx, owner) + QStringLiteral(" 邀请 ") +
                          names(ctx, added) + QStringLiteral(" 加入了群聊"));
    return gid;
}

void GroupRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/groups", [&ctx](ApiRequest &req) -> ApiReply {
        auto st = ctx.store.prepare(
            "SELECT g.id FROM groups g JOIN group_members m ON m.group_id = g.id WHERE m.user_id = "
            "? "
            "AND g.dissolved = 0 ORDER BY m.joined_at DESC");
        st.bind({req.userId});
        QJsonArray out;
        while (st.next())
            out.append(groupJson(ctx, st.integer(0), req.userId));
        return out;
    });

    server.route("POST", "/groups", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        QString name = JsonInput::string(body.value("name")).value_or(QString()).trimmed();
        if (name.size() > 30)
            throw ApiError::badRequest(QStringLiteral("群名称不能超过 30 个字"));
        if (name.isEmpty())
            name = QStringLiteral("群聊");
        QList<qint64> ids;
        if (body.contains("member_ids")) {
            const auto list = JsonInput::idList(body.value("member_ids"));
            if (!list)
                throw ApiError::badRequest();
            ids = *list;
        }
        ids.removeAll(req.userId);
        if (ids.size() + 1 > kMaxMembers)
            throw ApiError::badRequest(QStringLiteral("群成员数量超过上限"));
        Store::Transaction tx(ctx.store);
        const qint64 gid = create(ctx, req.userId, name, ids, false);
        tx.commit();
        const QList<qint64> members = ChatDirectory::members(ctx, gid);
        if (members.size() > 1) {
            QList<qint64> others = members;
            others.removeAll(req.userId);
            systemMessage(ctx, gid, req.userId,
                          UserRecords::nickname(ctx, req.userId) + QStringLiteral(" 邀请 ") +
                              names(ctx, others) + QStringLiteral(" 加入了群聊"));
        }
        return groupJson(ctx, gid, req.userId);
    });

    server.route("GET", "/groups/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        ChatDirectory::requireMember(ctx, gid, req.userId);
        return groupJson(ctx, gid, req.userId);
    });

    server.route("GET", "/groups/:id/members", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        ChatDirectory::requireMember(ctx, gid, req.userId);
        auto st = ctx.store.prepare(
            "SELECT u.id, u.nickname, u.avatar_url, u.xid, m.role, m.joined_at FROM group_members "
            "m "
            "JOIN users u ON u.id = m.user_id WHERE m.group_id = ? ORDER BY m.role DESC, "
            "m.joined_at, u.id");
        st.bind({gid});
        QJsonArray out;
        while (st.next())
            out.append(QJsonObject{{"id", QString::number(st.integer(0))},
                                   {"user_id", QString::number(st.integer(0))},
                                   {"nickname", st.text(1)},
                                   {"avatar_url", st.text(2)},
                                   {"xid", st.text(3)},
                                   {"role", int(st.integer(4))},
                                   {"joined_at", double(st.integer(5))}});
        return out;
    });

    server.route("POST", "/groups/:id/members", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 1, kAdminsOnly);
        const auto ids = JsonInput::idList(req.json().value("member_ids"));
        if (!ids || ids->isEmpty())
            throw ApiError::badRequest(QStringLiteral("请选择要邀请的成员"));
        const qint64 count =
            ctx.store.scalar("SELECT COUNT(*) FROM group_members WHERE group_id = ?", {gid});
        if (count + ids->size() > kMaxMembers)
            throw ApiError::badRequest(QStringLiteral("群成员数量超过上限"));
        Store::Transaction tx(ctx.store);
        const QList<qint64> added = addMembers(ctx, gid, *ids);
        tx.commit();
        if (!added.isEmpty()) {
            announce(ctx, gid, req.userId, QJsonObject{{"members_added", idTexts(added)}});
            systemMessage(ctx, gid, req.userId,
                          UserRecords::nickname(ctx, req.userId) + QStringLiteral(" 邀请 ") +
                              names(ctx, added) + QStringLiteral(" 加入了群聊"));
        }
        return QJsonObject{{"added", idTexts(added)}};
    });

    server.route("DELETE", "/groups/:id/members/:uid", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        const qint64 target = req.idParam("uid");
        const int mine = requireRole(ctx, gid, req.userId, 1, kAdminsOnly);
        const int theirs = ChatDirectory::roleIn(ctx, gid, target);
        if (theirs < 0)
            throw ApiError::notFound(QStringLiteral("该用户不是群成员"));
        if (target == req.userId)
            throw ApiError::badRequest(QStringLiteral("不能移除自己"));
        if (theirs == 2 || (mine == 1 && theirs != 0))
            throw ApiError::forbidden(QStringLiteral("管理员只能移除普通成员"));
        ctx.store.prepare("DELETE FROM group_members WHERE group_id = ? AND user_id = ?")
            .bind({gid, target})
            .exec();
        announce(ctx, gid, req.userId, QJsonObject{{"members_removed", idTexts({target})}},
                 {target});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/groups/:id/leave", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        const int role = ChatDirectory::requireMember(ctx, gid, req.userId);
        if (role == 2)
            throw ApiError::forbidden(QStringLiteral("群主不能退出群聊，请先转让或解散"));
        ctx.store.prepare("DELETE FROM group_members WHERE group_id = ? AND user_id = ?")
            .bind({gid, req.userId})
            .exec();
        announce(ctx, gid, req.userId, QJsonObject{{"members_removed", idTexts({req.userId})}},
                 {req.userId});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("DELETE", "/groups/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 2, kOwnerOnly);
        const QList<qint64> members = ChatDirectory::members(ctx, gid);
        ctx.store.prepare("UPDATE groups SET dissolved = 1 WHERE id = ?").bind({gid}).exec();
        ctx.hub->sendToUsers(members, QStringLiteral("group_dissolved"),
                             QJsonObject{{"group_id", QString::number(gid)},
                                         {"operator_id", QString::number(req.userId)}});
        return QJsonValue(QJsonValue::Null);
    });

    auto adminRoute = [&ctx](ApiRequest &req, bool make) -> ApiReply {
        const qint64 gid = req.idParam("id");
        const qint64 target = req.idParam("uid");
        requireRole(ctx, gid, req.userId, 2, kOwnerOnly);
        const int theirs = ChatDirectory::roleIn(ctx, gid, target);
        if (theirs < 0)
            throw ApiError::notFound(QStringLiteral("该用户不是群成员"));
        if (theirs == 2)
            throw ApiError::badRequest(QStringLiteral("不能修改群主的角色"));
        const int role = make ? 1 : 0;
        if (theirs != role) {
            ctx.store
                .prepare("UPDATE group_members SET role = ? WHERE group_id = ? AND user_id = ?")
                .bind({role, gid, target})
                .exec();
            announce(ctx, gid, req.userId,
                     QJsonObject{{"role_changes", QJsonObject{{QString::number(target), role}}}});
        }
        return QJsonValue(QJsonValue::Null);
    };
    server.route("POST", "/groups/:id/admins/:uid",
                 [adminRoute](ApiRequest &req) { return adminRoute(req, true); });
    server.route("DELETE", "/groups/:id/admins/:uid",
                 [adminRoute](ApiRequest &req) { return adminRoute(req, false); });

    server.route("POST", "/groups/:id/transfer", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 2, kOwnerOnly);
        const auto target = JsonInput::id(req.json().value("user_id"));
        if (!target || *target == req.userId || ChatDirectory::roleIn(ctx, gid, *target) < 0)
            throw ApiError::notFound(QStringLiteral("该用户不是群成员"));
        Store::Transaction tx(ctx.store);
        ctx.store.prepare("UPDATE group_members SET role = 2 WHERE group_id = ? AND user_id = ?")
            .bind({gid, *target})
            .exec();
        ctx.store.prepare("UPDATE group_members SET role = 0 WHERE group_id = ? AND user_id = ?")
            .bind({gid, req.userId})
            .exec();
        ctx.store.prepare("UPDATE groups SET owner_id = ? WHERE id = ?")
            .bind({*target, gid})
            .exec();
        tx.commit();
        announce(ctx, gid, req.userId,
                 QJsonObject{{"owner_id", QString::number(*target)},
                             {"role_changes", QJsonObject{{QString::number(*target), 2},
                                                          {QString::number(req.userId), 0}}}});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/groups/:id/announcement", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 1, kAdminsOnly);
        const QJsonValue v = req.json().value("announcement");
        if (!v.isString() && !v.isNull() && !v.isUndefined())
            throw ApiError::badRequest();
        const QString text = v.toString().trimmed();
        if (text.size() > 1000)
            throw ApiError::badRequest(QStringLiteral("群公告不能超过 1000 个字"));
        ctx.store.prepare("UPDATE groups SET announcement = ? WHERE id = ?")
            .bind({text, gid})
            .exec();
        announce(ctx, gid, req.userId, QJsonObject{{"announcement", text}});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("PATCH", "/groups/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 1, kAdminsOnly);
        const QJsonObject body = req.json();
        QJsonObject changes;
        if (body.contains("name")) {
            const QString n = JsonInput::string(body.value("name")).value_or(QString()).trimmed();
            if (n.isEmpty() || n.size() > 30)
                throw ApiError::badRequest(QStringLiteral("群名称需为 1-30 个字"));
            ctx.store.prepare("UPDATE groups SET name = ? WHERE id = ?").bind({n, gid}).exec();
            changes.insert("name", n);
        }
        if (body.contains("avatar_url")) {
            const QString a =
                JsonInput::string(body.value("avatar_url")).value_or(QString()).trimmed();
            if (!isMediaRef(a))
                throw ApiError::badRequest(QStringLiteral("图片地址无效"));
            ctx.store.prepare("UPDATE groups SET avatar_url = ? WHERE id = ?")
                .bind({a, gid})
                .exec();
            changes.insert("avatar_url", a);
        }
        if (changes.isEmpty())
            throw ApiError::badRequest();
        announce(ctx, gid, req.userId, changes);
        return groupJson(ctx, gid, req.userId);
    });

    server.route("POST", "/groups/:id/mute-all", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 gid = req.idParam("id");
        requireRole(ctx, gid, req.userId, 1, kAdminsOnly);
        const auto on = JsonInput::flag(req.json().value("mute"));
        if (!on)
            throw ApiError::badRequest();
        ctx.store.prepare("UPDATE groups SET mute_all = ? WHERE id = ?")
            .bind({*on ? 1 : 0, gid})
            .exec();
        announce(ctx, gid, req.userId, QJsonObject{{"mute_all", *on}});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("GET", "/user/:id/common-groups", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 other = req.idParam("id");
        auto st = ctx.store.prepare(
            "SELECT g.id FROM groups g JOIN group_members a ON a.group_id = g.id AND a.user_id = ? "
            "JOIN group_members b ON b.group_id = g.id AND b.user_id = ? WHERE g.dissolved = 0 "
            "ORDER BY g.id");
        st.bind({req.userId, other});
        QJsonArray out;
        while (st.next())
            out.append(groupJson(ctx, st.integer(0), req.userId));
        return out;
    });
}

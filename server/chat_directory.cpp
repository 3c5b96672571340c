#include "chat_directory.h"

#include "api_error.h"
#include "server_context.h"
#include "user_records.h"

Chat ChatDirectory::direct(qint64 me, qint64 peer) {
    Chat c;
    c.type = 1;
    c.peer = peer;
    c.key = QStringLiteral("p:%1:%2").arg(qMin(me, peer)).arg(qMax(me, peer));
    return c;
}

Chat ChatDirectory::group(qint64 groupId) {
    Chat c;
    c.type = 2;
    c.group = groupId;
    c.key = QStringLiteral("g:%1").arg(groupId);
    return c;
}

Chat ChatDirectory::fromClientKey(ServerContext &ctx, const QString &key, qint64 me) {
    const QStringList parts = key.split(QLatin1Char(':'));
    auto num = [](const QString &s) {
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        return ok && v > 0 ? v : 0;
    };
    if (parts.size() == 2 && parts[0] == QLatin1String("group")) {
        const qint64 gid = num(parts[1]);
        if (gid == 0 || roleIn(ctx, gid, me) < 0)
            throw ApiError::notFound(QStringLiteral("会话不存在"));
        return group(gid);
    }
    if (parts[0] == QLatin1String("p2p") && (parts.size() == 2 || parts.size() == 3)) {
        qint64 peer = 0;
        if (parts.size() == 2) {
            peer = num(parts[1]);
        } else {
            const qint64 a = num(parts[1]), b = num(parts[2]);
            if (a == me)
                peer = b;
            else if (b == me)
                peer = a;
        }
        if (peer == 0 || peer == me ||
            ctx.store.scalar("SELECT COUNT(*) FROM users WHERE id = ?", {peer}) == 0)
            throw ApiError::notFound(QStringLiteral("会话不存在"));
        return direct(me, peer);
    }
    throw ApiError::notFound(QStringLiteral("会话不存在"));
}

QString ChatDirectory::clientKey(const Chat &chat, qint64 viewer) {
    if (chat.type == 2)
        return QStringLiteral("group:%1").arg(chat.group);
    // Other participant of a p2p key "p:a:b" when `peer` is seen from the other side.
    const QStringList p = chat.key.split(QLatin1Char(':'));
    const qint64 a = p.value(1).toLongLong(), b = p.value(2).toLongLong();
    const qint64 other = viewer == a ? b : a;
    return QStringLiteral("p2p:%1:%2").arg(viewer).arg(other);
}

int ChatDirectory::roleIn(ServerContext &ctx, qint64 groupId, qint64 uid) {
    return int(
        ctx.store.scalar("SELECT gm.role FROM group_members gm JOIN groups g ON g.id = gm.group_id "
                         "WHERE gm.group_id = ? AND gm.user_id = ? AND g.dissolved = 0",
                         {groupId, uid}, -1));
}

int ChatDirectory::requireMember(ServerContext &ctx, qint64 groupId, qint64 uid) {
    if (ctx.store.scalar("SELECT COUNT(*) FROM groups WHERE id = ? AND dissolved = 0", {groupId}) ==
        0)
        throw ApiError::notFound(QStringLiteral("群聊不存在"));
    const int role = roleIn(ctx, groupId, uid);
    if (role < 0)
        throw ApiError(403, 4035, QStringLiteral("你不是该群成员"));
    return role;
}

QList<qint64> ChatDirectory::members(ServerContext &ctx, qint64 groupId) {
    QList<qint64> out;
    auto st = ctx.store.prepare("SELECT user_id FROM group_members WHERE group_id = ?");
    st.bind({groupId});
    while (st.next())
        out.append(st.integer(0));
    return out;
}

QList<qint64> ChatDirectory::participants(ServerContext &ctx, const Chat &chat, qint64 me) {
    if (chat.type == 2)
        return members(ctx, chat.group);
    const QStringList p = chat.key.split(QLatin1Char(':'));
    Q_UNUSED(me);
    return {p.value(1).toLongLong(), p.value(2).toLongLong()};
}

void ChatDirectory::ensureRow(ServerContext &ctx, qint64 uid, const Chat &chat, bool visible) {
    qint64 target = chat.group;
    if (chat.type == 1) {
        const QStringList p = chat.key.split(QLatin1Char(':'));
        const qint64 a = p.value(1).toLongLong(), b = p.value(2).toLongLong();
        target = uid == a ? b : a;
    }
    ctx.store
        .prepare(
            "INSERT INTO conversations(user_id, chat_key, chat_type, target_id, hidden, "
            "updated_at) "
            "VALUES(?,?,?,?,?,?) ON CONFLICT(user_id, chat_key) DO UPDATE SET "
            "hidden = CASE WHEN ? THEN 0 ELSE hidden END, updated_at = excluded.updated_at")
        .bind({uid, chat.key, chat.type, target, visible ? 0 : 1, ctx.now(), visible ? 1 : 0})
        .exec();
}

qint64 ChatDirectory::floorId(ServerContext &ctx, qint64 uid, const Chat &chat) {
    qint64 f =
        ctx.store.scalar("SELECT cleared_id FROM conversations WHERE user_id = ? AND chat_key = ?",
                         {uid, chat.key}, 0);
    if (chat.type == 2)
        f = qMax(f, ctx.store.scalar(
                        "SELECT first_msg_id FROM group_members WHERE group_id = ? AND user_id = ?",
                        {chat.group, uid}, 0));
    return f;
}

const char *ChatDirectory::visibleSql() {
    return "m.chat_key = ? AND m.deleted = 0 AND m.id > ? AND NOT EXISTS (SELECT 1 FROM "
           "message_hidden h WHERE h.user_id = ? AND h.message_id = m.id)";
}

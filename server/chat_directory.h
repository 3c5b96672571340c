#pragma once

#include <QList>
#include <QString>

struct ServerContext;

// One chat as the server keys it: "p:<low id>:<high id>" for two users,
// "g:<group id>" for a group. Clients see per-user keys ("p2p:<me>:<peer>",
// "group:<id>"); both forms, and the short "p2p:<peer>", are accepted back.
struct Chat {
    int type = 1;  // 1 one-to-one, 2 group
    qint64 peer = 0;
    qint64 group = 0;
    QString key;
};

class ChatDirectory {
public:
    static Chat direct(qint64 me, qint64 peer);
    static Chat group(qint64 groupId);
    // Parses a client's conversation key for `me`; throws 404 when it is not one
    // of `me`'s chats (a group `me` is not in, a user that does not exist).
    static Chat fromClientKey(ServerContext &ctx, const QString &key, qint64 me);
    static QString clientKey(const Chat &chat, qint64 viewer);

    // Role of the user in a live group, or -1 when not a member (or no such group).
    static int roleIn(ServerContext &ctx, qint64 groupId, qint64 uid);
    static int requireMember(ServerContext &ctx, qint64 groupId, qint64 uid);
    static QList<qint64> members(ServerContext &ctx, qint64 groupId);
    static QList<qint64> participants(ServerContext &ctx, const Chat &chat, qint64 me);

    // The user's conversation row for the chat, created when missing.
    static void ensureRow(ServerContext &ctx, qint64 uid, const Chat &chat, bool visible);
    // Lowest message id + 1 the user may see in the chat (clearing, joining late).
    static qint64 floorId(ServerContext &ctx, qint64 uid, const Chat &chat);
    // SQL condition (alias m) for messages visible to a user; binds: key, floor, uid.
    static const char *visibleSql();
};

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

struct ServerContext;

// How users are shown to each other, and the relations the routes check.
class UserRecords {
public:
    // The signed-in user's own record (sign-in, /user/me).
    static QJsonObject self(ServerContext &ctx, qint64 uid);
    // Another user's profile as `viewer` may see it; empty when there is no such user.
    static QJsonObject profile(ServerContext &ctx, qint64 uid, qint64 viewer);
    // id, nickname, avatar_url, xid: what search results and lists carry.
    static QJsonObject brief(ServerContext &ctx, qint64 uid);

    static bool exists(ServerContext &ctx, qint64 uid);  // exists and is not banned
    static bool isFriend(ServerContext &ctx, qint64 a, qint64 b);
    static QList<qint64> friendIds(ServerContext &ctx, qint64 uid);
    static QString nickname(ServerContext &ctx, qint64 uid);
    static QString avatar(ServerContext &ctx, qint64 uid);
    // The user's settings with every default filled in.
    static QJsonObject settings(ServerContext &ctx, qint64 uid);
    static QJsonObject defaultSettings();
    // The default friend group ("我的好友"), created on first use.
    static qint64 defaultFriendGroup(ServerContext &ctx, qint64 uid);
    static QString isoTime(qint64 ms);
};

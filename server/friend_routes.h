#pragma once

#include <QtGlobal>

class DevHttpServer;
struct ServerContext;

// Friends, friend requests with their statuses, remarks and friend groups.
class FriendRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
    // Makes the two users friends both ways (each in their default friend group).
    static void befriend(ServerContext &ctx, qint64 a, qint64 b);
};

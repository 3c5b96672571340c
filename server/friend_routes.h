#pragma once

class DevHttpServer;
struct ServerContext;

class FriendRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

#pragma once

class DevHttpServer;
struct ServerContext;

class GroupRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

#pragma once

class DevHttpServer;
struct ServerContext;

class MomentRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

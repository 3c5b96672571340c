#pragma once

class DevHttpServer;
struct ServerContext;

class MiscRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

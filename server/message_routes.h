#pragma once

class DevHttpServer;
struct ServerContext;

class MessageRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

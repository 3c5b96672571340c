#pragma once

class DevHttpServer;
struct ServerContext;

class ConversationRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

#pragma once

class DevHttpServer;
struct ServerContext;

// Own profile, public account name, user profiles, user search and push tokens.
class UserRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

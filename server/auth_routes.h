#pragma once

class DevHttpServer;
struct ServerContext;

// SMS codes, sign-in (creating the account on first sign-in) and sign-out.
class AuthRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

#pragma once

class DevHttpServer;
struct ServerContext;

// Loopback-only hooks for tests: ban a user, move the clock, issue an aged token,
// set the app version answer. Guarded by the secret in DATA/admin.secret.
class AdminRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

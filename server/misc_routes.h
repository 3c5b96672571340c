#pragma once

class DevHttpServer;
struct ServerContext;

// Server-side settings, the user's QR code text and the application version answer.
class MiscRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

#pragma once

class DevHttpServer;
struct ServerContext;

class UploadRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

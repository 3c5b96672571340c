#pragma once

class DevHttpServer;
struct ServerContext;

// POST /upload/<kind>: stores the "file" part under a generated name and answers
// its "/uploads/..." path. No part of the client's file name reaches the disk.
class UploadRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
};

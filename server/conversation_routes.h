#pragma once

#include <QtGlobal>

class DevHttpServer;
struct ServerContext;

// The conversation list and its per-user state: read reports (which produce the
// receipts), pin, mute, delete, clear.
class ConversationRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
    // Marks everything up to now read for `uid` and sends the receipts.
    static void markRead(ServerContext &ctx, qint64 uid, const struct Chat &chat);
};

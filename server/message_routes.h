#pragma once

#include <QJsonObject>

class DevHttpServer;
struct ServerContext;
struct MessageRow;

// Sending (with the echo to every member, the sender included), history,
// recall, the three deletions, the readers list, and favourites.
class MessageRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
    // Stores a message and fans "new_message" out; used by the demo seeder too.
    static MessageRow post(ServerContext &ctx, qint64 sender, const QJsonObject &body, bool notify);
};

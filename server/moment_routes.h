#pragma once

#include <QJsonArray>
#include <QString>

class DevHttpServer;
struct ServerContext;

// Moments: the feed of the user and their friends (by cursor or by page), one
// user's moments, publishing with pictures or a video, likes and comments.
class MomentRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
    static qint64 publish(ServerContext &ctx, qint64 uid, const QString &content,
                          const QJsonArray &media, int visibility, bool notify);
};

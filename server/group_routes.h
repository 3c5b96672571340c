#pragma once

#include <QList>
#include <QString>

class DevHttpServer;
struct ServerContext;

// Groups with owner (2), administrators (1) and members (0); every change is
// announced to the members as "group_updated" with its "changes".
class GroupRoutes {
public:
    static void install(DevHttpServer &server, ServerContext &ctx);
    // Creates a group owned by `owner` with the members; returns its id.
    static qint64 create(ServerContext &ctx, qint64 owner, const QString &name,
                         const QList<qint64> &members, bool notify);
};

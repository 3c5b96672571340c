#pragma once

#include "api_reply.h"
#include "api_request.h"

#include <QAbstractHttpServer>
#include <functional>
#include <vector>

struct ServerContext;
class QTcpSocket;

// One port for everything: REST under /api/v1, the WebSocket upgrade at /ws,
// stored files under /uploads/ and the loopback-only test hooks under /admin/.
class DevHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<ApiReply(ApiRequest &)>;
    enum class Access { User, Public, Admin };

    explicit DevHttpServer(ServerContext &ctx, QObject *parent = nullptr);

    // pattern like "/messages/:id/recall" (under /api/v1) or "/admin/ban".
    void route(const char *method, const QString &pattern, Handler h, Access access = Access::User);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QString method;
        QStringList pattern;
        Handler handler;
        Access access;
    };
    ApiReply dispatch(const QHttpServerRequest &request, const QStringList &segments, bool admin);
    ApiReply serveUpload(const QHttpServerRequest &request, const QStringList &segments);
    void write(QTcpSocket *socket, const QHttpServerRequest &request, const ApiReply &reply);

    ServerContext &ctx_;
    std::vector<Route> routes_;
};

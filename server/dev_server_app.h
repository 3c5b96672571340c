#pragma once

#include "server_options.h"

#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct ServerContext;
class DevHttpServer;
class EventHub;
class QTcpServer;
class QTcpSocket;

// The whole dev server: context, routes, event hub, listening socket.
class DevServerApp {
public:
    explicit DevServerApp(ServerOptions opts);
    ~DevServerApp();
    // Listens and prints the base URL as the first line; false on failure.
    bool start();
    // Stops listening, sends every WebSocket a going-away close, lets the
    // answers being written finish (at most kWriteGrace) and then calls `done`.
    void shutdown(std::function<void()> done);

    static constexpr int kWriteGraceMs = 10'000;
    static constexpr int kShutdownPollMs = 20;

private:
    void track(QTcpSocket *socket);

    ServerOptions opts_;
    std::unique_ptr<QTemporaryDir> tempDir_;
    std::unique_ptr<ServerContext> ctx_;
    std::unique_ptr<EventHub> hub_;
    std::unique_ptr<DevHttpServer> http_;
    QSslConfiguration sslConfig_;
    QPointer<QTcpServer> tcp_;
    QList<QPointer<QTcpSocket>> connections_;
};

#pragma once

#include "server_options.h"

#include <QSslConfiguration>
#include <QTemporaryDir>
#include <memory>

struct ServerContext;
class DevHttpServer;
class EventHub;

// The whole dev server: context, routes, event hub, listening socket.
class DevServerApp {
public:
    explicit DevServerApp(ServerOptions opts);
    ~DevServerApp();
    // Listens and prints the base URL as the first line; false on failure.
    bool start();

private:
    ServerOptions opts_;
    std::unique_ptr<QTemporaryDir> tempDir_;
    std::unique_ptr<ServerContext> ctx_;
    std::unique_ptr<EventHub> hub_;
    std::unique_ptr<DevHttpServer> http_;
    QSslConfiguration sslConfig_;
};

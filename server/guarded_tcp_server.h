#pragma once

#include "request_size_guard.h"

#include <QTcpServer>

class QTcpSocket;

// The listening socket of the plain-HTTP server: every connection gets a
// RequestSizeGuard before the HTTP server starts reading it.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit GuardedTcpServer(RequestLimits limits, QObject *parent = nullptr)
        : QTcpServer(parent), limits_(std::move(limits)) {}

Q_SIGNALS:
    // Each connection, guarded, before the HTTP server sees it.
    void accepted(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    RequestLimits limits_;
};

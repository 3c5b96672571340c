#pragma once

#include <QTcpServer>

// The listening socket of the plain-HTTP server: every connection gets a
// RequestSizeGuard before the HTTP server starts reading it.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    GuardedTcpServer(qint64 maxBody, QObject *parent = nullptr)
        : QTcpServer(parent), maxBody_(maxBody) {}

protected:
    void incomingConnection(qintptr handle) override;

private:
    qint64 maxBody_;
};

#include "guarded_tcp_server.h"

#include "request_size_guard.h"

#include <QTcpSocket>

void GuardedTcpServer::incomingConnection(qintptr handle) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new RequestSizeGuard(socket, limits_);
    Q_EMIT accepted(socket);
    addPendingConnection(socket);
}

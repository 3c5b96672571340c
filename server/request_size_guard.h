#pragma once

#include <QObject>

class QTcpSocket;

// Watches the bytes of one HTTP connection ahead of the request parser, which
// would otherwise buffer a request of any size before a handler sees it.
// A request whose Content-Length is above the limit, or whose headers are too
// large, is answered 413/431 and the connection closed without reading the body.
class RequestSizeGuard : public QObject {
    Q_OBJECT
public:
    // Must be attached before the HTTP server connects to the socket's readyRead.
    RequestSizeGuard(QTcpSocket *socket, qint64 maxBody);

private:
    void onReadyRead();
    // Answers at once; with `drain` the rest of the body is read and dropped so the
    // client, still sending, gets to read the answer before the connection closes.
    void reject(int status, const QByteArray &reason, const QString &msg, qint64 drain = -1);
    void onDrain();

    QTcpSocket *socket_;
    qint64 maxBody_;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    bool rejected_ = false;
    qint64 drainLeft_ = 0;
};

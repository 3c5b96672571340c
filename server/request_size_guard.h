#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QTcpSocket;

// What one HTTP request may make the server hold before a handler sees it.
struct RequestLimits {
    qint64 jsonBody = 1 << 20;          // every route but the uploads
    qint64 uploadBody = 50LL << 20;     // POST /api/v1/upload/<kind>, with the multipart overhead
    qint64 anonymousTotal = 8LL << 20;  // bodies of requests without a valid token, all together
    // True when the Authorization header carries a token this server signed.
    std::function<bool(const QByteArray &authorization)> signedIn;
    // Body bytes announced by anonymous requests now being received (shared by all guards).
    std::shared_ptr<qint64> anonymousBuffered = std::make_shared<qint64>(0);
};

// Watches the bytes of one HTTP connection ahead of the request parser, which
// would otherwise buffer a request of any size before a handler sees it.
// From the headers alone: a body above its route's limit is answered 413, an
// anonymous body that would take the anonymous bytes past their total 503,
// headers that are too large 431 and a chunked body 411; the connection is
// then closed without buffering the body.
class RequestSizeGuard : public QObject {
    Q_OBJECT
public:
    // Must be attached before the HTTP server connects to the socket's readyRead.
    RequestSizeGuard(QTcpSocket *socket, RequestLimits limits);
    ~RequestSizeGuard() override;

private:
    void onReadyRead();
    // The limit for the request whose head is `head`, and whether it is anonymous.
    qint64 limitFor(const QByteArray &head, bool *anonymous) const;
    // Answers at once; with `drain` the rest of the body is read and dropped so the
    // client, still sending, gets to read the answer before the connection closes.
    void reject(int status, const QByteArray &reason, const QString &msg, qint64 drain = -1);
    // reject(), after the whole requests that arrived ahead of the refused one
    // in the same read (`arrived` bytes in all) have reached the parser.
    void refuse(qsizetype arrived, int status, const QByteArray &reason, const QString &msg,
                qint64 drain = -1);
    void onDrain();
    void release();

    QTcpSocket *socket_;
    RequestLimits limits_;
    QByteArray head_;
    qint64 bodyLeft_ = 0;
    qint64 reserved_ = 0;  // this request's share of the anonymous total
    bool rejected_ = false;
    qint64 drainLeft_ = 0;
    // A refusal waiting for the requests ahead of it to be answered.
    std::function<void()> pendingRefusal_;
};

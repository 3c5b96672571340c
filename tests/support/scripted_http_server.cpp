#include "scripted_http_server.h"

#include <sys/socket.h>
#include <QDateTime>
#include <QSslSocket>
#include <QTcpServer>

namespace {

// A QTcpServer that wraps each connection in a QSslSocket when TLS is on.
class Server : public QTcpServer {
public:
    std::function<QTcpSocket *(qintptr)> make;

protected:
    void incomingConnection(qintptr fd) override { addPendingConnection(make(fd)); }
};

QByteArray reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        default:
            return "Status";
    }
}

}  // namespace

QByteArray ScriptedHttpServer::Request::path() const {
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

ScriptedHttpServer::Reply ScriptedHttpServer::Reply::json(int status, const QByteArray &body) {
    Reply r;
    r.status = status;
    r.body = body;
    return r;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler, QObject *parent)
    : QObject(parent), handler_(std::move(handler)) {}

ScriptedHttpServer::~ScriptedHttpServer() {
    for (const auto &s : hung_) {
        if (s) {
            s->abort();
        }
    }
}

void ScriptedHttpServer::setTls(const QSslCertificate &cert, const QSslKey &key) {
    cert_ = cert;
    key_ = key;
    tls_ = true;
}

bool ScriptedHttpServer::listen() {
    auto *server = new Server;
    server->setParent(this);
    server->make = [this](qintptr fd) -> QTcpSocket * {
        if (!tls_) {
            auto *s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
            return s;
        }
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        s->setLocalCertificate(cert_);
        s->setPrivateKey(key_);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        s->startServerEncryption();
        return s;
    };
    server_ = server;
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server_->nextPendingConnection()) {
            onConnection(s);
        }
    });
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedHttpServer::port() const {
    return server_ ? server_->serverPort() : 0;
}

QString ScriptedHttpServer::baseUrl() const {
    return (tls_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port());
}

void ScriptedHttpServer::onConnection(QTcpSocket *socket) {
    buffers_.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { tryParse(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers_.remove(socket);
        socket->deleteLater();
    });
}

void ScriptedHttpServer::tryParse(QTcpSocket *socket) {
    QByteArray &buf = buffers_[socket];
    buf += socket->readAll();
    for (;;) {
        const int headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        Request req;
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                req.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
            }
        }
        const int length = req.header("content-length").toInt();
        if (buf.size() < headEnd + 4 + length) {
            return;
        }
        req.body = buf.mid(headEnd + 4, length);
        buf.remove(0, headEnd + 4 + length);
        requests_.append(req);
        times_.append(QDateTime::currentMSecsSinceEpoch());

        const Reply reply = handler_(req);
        switch (reply.action) {
            case Action::hang:
                hung_.append(socket);
                return;
            case Action::close:
                socket->disconnectFromHost();
                return;
            case Action::reset: {
                // SO_LINGER with a zero timeout turns the close into a TCP reset.
                struct linger lg {
                    1, 0
                };
                ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                             &lg, sizeof lg);
                socket->abort();
                return;
            }
            case Action::respond:
                break;
        }
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        const qint64 sentLength =
            reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size();
        if (!reply.endless || reply.declaredLength >= 0) {
            out += "Content-Length: " + QByteArray::number(sentLength) + "\r\n";
        } else {
            out += "Connection: close\r\n";  // the body ends when the connection does
        }
        for (const auto &h : reply.headers) {
            out += h.first + ": " + h.second + "\r\n";
        }
        out += "\r\n" + reply.body;
        socket->write(out);
        if (reply.endless) {
            keepSending(socket, reply.body);
            return;
        }
    }
}

void ScriptedHttpServer::keepSending(QTcpSocket *socket, const QByteArray &chunk) {
    hung_.append(socket);
    // Tops the socket up as it drains, so the client sees a body without end.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
        if (socket->bytesToWrite() < 4 * chunk.size() && !chunk.isEmpty()) {
            socket->write(chunk);
        }
    });
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A loopback HTTP/1.1 server whose every answer is scripted by the test, for
// failures a real server cannot be made to show: hangs, resets, HTML errors,
// bad certificates.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QMap<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QByteArray path() const;
    };

    enum class Action { respond, hang, close, reset };
    struct Reply {
        Action action = Action::respond;
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sent as Content-Length instead of the body's size when not negative.
        qint64 declaredLength = -1;
        // The body is sent again and again for as long as the client reads.
        bool endless = false;

        static Reply json(int status, const QByteArray &body);
        static Reply of(Action a) {
            Reply r;
            r.action = a;
            return r;
        }
        static Reply hang() { return of(Action::hang); }
        static Reply close() { return of(Action::close); }
        static Reply reset() { return of(Action::reset); }
    };
    using Handler = std::function<Reply(const Request &)>;

    explicit ScriptedHttpServer(Handler handler, QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    // Serves TLS with this certificate and key (set before listen()).
    void setTls(const QSslCertificate &cert, const QSslKey &key);
    bool listen();
    quint16 port() const;
    QString baseUrl() const;  // http(s)://127.0.0.1:port

    const QList<Request> &requests() const { return requests_; }
    QList<qint64> requestTimesMs() const { return times_; }
    void setHandler(Handler h) { handler_ = std::move(h); }

private:
    void onConnection(QTcpSocket *socket);
    void tryParse(QTcpSocket *socket);
    void keepSending(QTcpSocket *socket, const QByteArray &chunk);

    Handler handler_;
    QTcpServer *server_ = nullptr;
    QSslCertificate cert_;
    QSslKey key_;
    bool tls_ = false;
    QMap<QTcpSocket *, QByteArray> buffers_;
    QList<Request> requests_;
    QList<qint64> times_;
    QList<QPointer<QTcpSocket>> hung_;
};

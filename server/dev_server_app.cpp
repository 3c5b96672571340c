#include "dev_server_app.h"

#include "admin_routes.h"
#include "auth_routes.h"
#include "conversation_routes.h"
#include "demo_seeder.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "friend_routes.h"
#include "group_routes.h"
#include "guarded_tcp_server.h"
#include "message_routes.h"
#include "misc_routes.h"
#include "moment_routes.h"
#include "request_size_guard.h"
#include "server_context.h"
#include "session_auth.h"
#include "upload_routes.h"
#include "user_routes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>

DevServerApp::DevServerApp(ServerOptions opts) : opts_(std::move(opts)) {
    QString dir = opts_.dataDir;
    if (dir.isEmpty()) {
        tempDir_ = std::make_unique<QTemporaryDir>();
        dir = tempDir_->path();
    }
    // A folder made here holds the accounts' data and the signing key: the
    // owner's only. A folder that already exists keeps the rights it was given.
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(
            dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ctx_ = std::make_unique<ServerContext>(opts_, QDir(dir).absolutePath());
    hub_ = std::make_unique<EventHub>(*ctx_);
    ctx_->hub = hub_.get();
    http_ = std::make_unique<DevHttpServer>(*ctx_);
    AuthRoutes::install(*http_, *ctx_);
    UserRoutes::install(*http_, *ctx_);
    ConversationRoutes::install(*http_, *ctx_);
    MessageRoutes::install(*http_, *ctx_);
    FriendRoutes::install(*http_, *ctx_);
    GroupRoutes::install(*http_, *ctx_);
    MomentRoutes::install(*http_, *ctx_);
    MiscRoutes::install(*http_, *ctx_);
    UploadRoutes::install(*http_, *ctx_);
    AdminRoutes::install(*http_, *ctx_);
    QObject::connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, hub_.get(),
                     [this]() {
                         while (http_->hasPendingWebSocketConnections())
                             hub_->accept(http_->nextPendingWebSocketConnection());
                     });
}

DevServerApp::~DevServerApp() {
    http_.reset();
    hub_.reset();
}

bool DevServerApp::start() {
    const bool tls = !opts_.tlsCert.isEmpty();
    if (tls) {
        QFile cf(opts_.tlsCert), kf(opts_.tlsKey);
        if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tovi-devserver: cannot read the TLS certificate or key\n");
            return false;
        }
        const QSslCertificate cert(&cf, QSsl::Pem);
        QSslKey key(&kf, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            kf.seek(0);
            key = QSslKey(&kf, QSsl::Ec, QSsl::Pem);
        }
        if (cert.isNull() || key.isNull()) {
            std::fprintf(stderr, "tovi-devserver: invalid TLS certificate or key\n");
            return false;
        }
        sslConfig_ = QSslConfiguration::defaultConfiguration();
        sslConfig_.setLocalCertificate(cert);
        sslConfig_.setPrivateKey(key);
    }
    const QString seeded =
        opts_.seed == QLatin1String("demo") ? DemoSeeder::seedIfEmpty(*ctx_) : QString();
    const QHostAddress addr(opts_.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                     : opts_.host);
    if (addr.isNull()) {
        std::fprintf(stderr, "tovi-devserver: invalid --host %s\n", qPrintable(opts_.host));
        return false;
    }
    RequestLimits limits;
    limits.jsonBody = opts_.maxJsonBody;
    limits.uploadBody = opts_.maxUploadBytes + (64 << 10);  // room for the multipart parts
    limits.anonymousTotal = 8 * opts_.maxJsonBody;
    limits.signedIn = [ctx = ctx_.get()](const QByteArray &authorization) {
        const auto claims = ctx->signer.verify(SessionAuth::bearer(authorization));
        return claims && claims->expiresAtMs > ctx->now();
    };
    QTcpServer *tcp = nullptr;
    if (tls) {
        auto *ssl = new QSslServer;
        ssl->setSslConfiguration(sslConfig_);
        // Guarded once the handshake starts, before the HTTP server reads it.
        QObject::connect(ssl, &QSslServer::startedEncryptionHandshake, ssl,
                         [this, limits](QSslSocket *s) {
                             new RequestSizeGuard(s, limits);
                             track(s);
                         });
        tcp = ssl;
    } else {
        auto *plain = new GuardedTcpServer(limits);
        QObject::connect(plain, &GuardedTcpServer::accepted, plain,
                         [this](QTcpSocket *s) { track(s); });
        tcp = plain;
    }
    quint16 port = 0;
    if (tcp->listen(addr, opts_.port)) {
        port = tcp->serverPort();
        http_->bind(tcp);
        tcp_ = tcp;
    } else {
        delete tcp;
    }
    if (port == 0) {
        std::fprintf(stderr, "tovi-devserver: cannot listen on %s:%u\n", qPrintable(opts_.host),
                     unsigned(opts_.port));
        return false;
    }
    QString host = addr.toString();
    if (addr.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    std::printf("%s://%s:%u\n", tls ? "https" : "http", qPrintable(host), unsigned(port));
    std::printf("[server] data folder %s\n", qPrintable(ctx_->dataDir));
    if (!seeded.isEmpty())
        std::printf("%s\n", qPrintable(seeded));
    std::fflush(stdout);
    return true;
}

void DevServerApp::track(QTcpSocket *socket) {
    connections_.removeIf([](const QPointer<QTcpSocket> &s) { return s.isNull(); });
    connections_.append(socket);
}

void DevServerApp::shutdown(std::function<void()> done) {
    if (tcp_)
        tcp_->close();
    hub_->closeAll();
    // Each connection closes once what was written to it has gone out: the
    // answer in progress and the close frames just queued.
    for (const QPointer<QTcpSocket> &s : std::as_const(connections_)) {
        if (s)
            s->disconnectFromHost();
    }
    auto *poll = new QTimer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, clock, done = std::move(done)] {
        const bool open = std::any_of(
            connections_.cbegin(), connections_.cend(),
            [](const auto &s) { return s && s->state() != QAbstractSocket::UnconnectedState; });
        if (open && clock.elapsed() < kWriteGraceMs)
            return;
        poll->stop();
        poll->deleteLater();
        done();
    });
    poll->start(kShutdownPollMs);
}

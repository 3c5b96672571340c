// Dispatch throughput of WsClient: 100,000 small frames to 10 handlers.
//
// 1. Real socket: a loopback server on its own thread sends the frames in one
//    burst; the clock runs from the request to the last handler call.
// 2. Bare socket (baseline): a plain QWebSocket parsing the same frames as
//    JSON, with no handlers, over the same server.
// 3. Dispatch only: the frames fed straight into the client's receive path.
// Target: at least 100,000 frames/s through the real socket.

#include "services/app_config.h"
#include "services/token_store.h"
#include "services/ws_client.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

namespace {

constexpr int kFrames = 100000;
constexpr int kHandlers = 10;
constexpr double kTargetPerSecond = 100000.0;

QString frameText(int i) {
    return QStringLiteral(R"({"type":"new_message","data":{"id":%1,"conv":"p2p:7","text":"hi"}})")
        .arg(i);
}

bool isGo(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("type")) ==
           QLatin1String("go");
}

// Runs the event loop until `done` holds or 60 s pass.
bool spinUntil(const std::function<bool()> &done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    qputenv("TOVI_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    TokenStore::setKeychainEnabledForTests(false);
    QCoro::waitFor(TokenStore::save(QStringLiteral("bench-token")));

    // The sender lives on its own thread, so its framing cost is not counted
    // against the client.
    QThread serverThread;
    serverThread.start();
    auto *server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, &port] {
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
            QObject::connect(server, &QWebSocketServer::newConnection, server, [server] {
                while (QWebSocket *c = server->nextPendingConnection()) {
                    c->setParent(server);
                    QObject::connect(c, &QWebSocket::textMessageReceived, c,
                                     [c](const QString &text) {
                                         if (!isGo(text)) {
                                             return;
                                         }
                                         for (int i = 0; i < kFrames; ++i) {
                                             c->sendTextMessage(frameText(i));
                                         }
                                     });
                }
            });
        },
        Qt::BlockingQueuedConnection);

    AppConfig::instance().setServerUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    WsClient &client = WsClient::instance();
    QObject owner;
    qint64 calls = 0;
    qint64 idSum = 0;
    for (int h = 0; h < kHandlers; ++h) {
        client.addHandler(&owner, [&calls, &idSum](const QString &type, const QJsonObject &data) {
            if (type == QLatin1String("new_message")) {
                ++calls;
                idSum += data.value(QLatin1String("id")).toInteger();
            }
        });
    }

    // 1. Through the real socket.
    QCoro::waitFor(client.connect());
    if (client.state() != WsState::connected) {
        std::fprintf(stderr, "could not connect to the loopback server\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    client.send(QStringLiteral("go"));
    const bool allArrived = spinUntil([&] { return calls >= qint64(kFrames) * kHandlers; });
    const double socketSecs = clock.nsecsElapsed() / 1e9;
    QCoro::waitFor(client.disconnect());
    if (!allArrived) {
        std::fprintf(stderr, "only %lld of %lld handler calls\n", calls,
                     qint64(kFrames) * kHandlers);
        return 1;
    }

    // 2. Baseline: a bare socket that only parses.
    qint64 parsed = 0;
    {
        QWebSocket bare;
        QObject::connect(&bare, &QWebSocket::textMessageReceived, &bare,
                         [&parsed](const QString &text) {
                             const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
                             parsed += o.value(QLatin1String("type")).isString();
                         });
        bare.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        if (!spinUntil([&] { return bare.state() == QAbstractSocket::ConnectedState; })) {
            std::fprintf(stderr, "bare socket could not connect\n");
            return 1;
        }
        clock.restart();
        bare.sendTextMessage(QStringLiteral(R"({"type":"go","data":{}})"));
        spinUntil([&] { return parsed >= kFrames; });
    }
    const double bareSecs = clock.nsecsElapsed() / 1e9;

    // 3. Dispatch only.
    QStringList frames;
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        frames << frameText(i);
    }
    calls = 0;
    clock.restart();
    for (const QString &f : std::as_const(frames)) {
        client.injectFrameForTests(f);
    }
    const double hookSecs = clock.nsecsElapsed() / 1e9;

    const double socketRate = kFrames / socketSecs;
    const double bareRate = kFrames / bareSecs;
    const double hookRate = kFrames / hookSecs;
    std::printf("WsClient dispatch, %d frames to %d handlers\n", kFrames, kHandlers);
    std::printf(
        "  real socket (loopback server thread): %10.0f frames/s  (%.2fx the %.0f target)\n",
        socketRate, socketRate / kTargetPerSecond, kTargetPerSecond);
    std::printf(
        "  bare QWebSocket + JSON parse baseline: %9.0f frames/s  (WsClient at %.2fx of it)\n",
        bareRate, socketRate / bareRate);
    std::printf("  receive path only (test hook):        %10.0f frames/s  (%.2fx the target)\n",
                hookRate, hookRate / kTargetPerSecond);
    std::printf("  checksum %lld\n", idSum);

    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}

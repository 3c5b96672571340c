#include "platform/connectivity.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "utils/async.h"

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    g_log << msg;
    if (g_previousHandler) {
        g_previousHandler(type, ctx, msg);
    }
}

QJsonObject parse(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A loopback WebSocket server whose behaviour each test scripts: it can take
// the upgrade, refuse it, or leave the client hanging before it; it records
// when each connection attempt reached it.
class ScriptedServer {
public:
    enum class Mode { accept, refuse, hang };

    ScriptedServer() : ws_(QStringLiteral("test"), QWebSocketServer::NonSecureMode) {
        clock.start();
        tcp_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&tcp_, &QTcpServer::newConnection, &ctx_, [this] {
            while (QTcpSocket *s = tcp_.nextPendingConnection()) {
                attemptTimes << clock.elapsed();
                switch (mode) {
                    case Mode::accept:
                        ws_.handleConnection(s);
                        break;
                    case Mode::refuse:
                        s->setParent(&ctx_);
                        s->write(
                            "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
                        s->disconnectFromHost();
                        break;
                    case Mode::hang:
                        s->setParent(&ctx_);
                        break;
                }
            }
        });
        QObject::connect(&ws_, &QWebSocketServer::newConnection, &ctx_, [this] {
            while (QWebSocket *c = ws_.nextPendingConnection()) {
                c->setParent(&ctx_);
                requestUrls << c->requestUrl();
                clients << c;
                QObject::connect(
                    c, &QWebSocket::textMessageReceived, &ctx_, [this, c](const QString &text) {
                        received << text;
                        if (onText) {
                            onText(c, text);
                        } else if (answerPings &&
                                   parse(text).value("type") == QLatin1String("ping")) {
                            c->sendTextMessage(R"({"type":"pong","data":{}})");
                        }
                    });
            }
        });
    }

    quint16 port() const { return tcp_.serverPort(); }
    QUrl httpUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

    QWebSocket *last() const { return clients.isEmpty() ? nullptr : clients.last().data(); }
    void closeAll() {
        for (const auto &c : std::as_const(clients)) {
            if (c) {
                c->close();
            }
        }
    }
    int pingsReceived() const {
        int n = 0;
        for (const QString &t : received) {
            const QJsonObject o = parse(t);
            n += o.value("type") == QLatin1String("ping") &&
                 o.value("data").toObject().contains("ts");
        }
        return n;
    }

    Mode mode = Mode::accept;
    bool answerPings = false;
    std::function<void(QWebSocket *, const QString &)> onText;
    QElapsedTimer clock;
    QList<qint64> attemptTimes;
    QList<QUrl> requestUrls;
    QList<QPointer<QWebSocket>> clients;
    QStringList received;

private:
    QObject ctx_;
    QTcpServer tcp_;
    QWebSocketServer ws_;
};

// The fast timings every test starts from; each test shortens what it exercises.
WsTimings quiet() {
    WsTimings t;
    t.heartbeat = 10s;
    t.openTimeout = 3s;
    t.liveness = 30s;
    t.aliveProbe = 10s;
    t.backoffFirst = 50ms;
    t.backoffMax = 200ms;
    t.closeWait = 300ms;
    return t;
}

bool runOpenssl(const QStringList &args, const QString &dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class TestWsClient : public QObject {
    Q_OBJECT

    WsClient &client = WsClient::instance();
    QTemporaryDir dataHome;
    std::unique_ptr<ScriptedServer> server;
    QList<WsState> states;
    QList<qint64> stateTimes;  // server clock
    QMetaObject::Connection stateWatch;

    void setToken(const QString &token) { QCoro::waitFor(TokenStore::save(token)); }
    int count(WsState s) const { return int(states.count(s)); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        g_previousHandler = qInstallMessageHandler(captureLog);
        // The machine's own network reports must not interfere with the scripted ones.
        Connectivity::instance().injectForTests(true);
    }

    void init() {
        server = std::make_unique<ScriptedServer>();
        AppConfig::instance().resetForTests();
        AppConfig::instance().setServerUrl(server->httpUrl());
        client.setTimingsForTests(quiet());
        client.resetForTests();
        setToken(QStringLiteral("tok.en-1"));
        states.clear();
        stateTimes.clear();
        stateWatch = connect(&client, &WsClient::stateChanged, this, [this](WsState s) {
            states << s;
            stateTimes << server->clock.elapsed();
        });
    }

    void cleanup() {
        QCoro::waitFor(client.disconnect());
        QTRY_VERIFY(!client.isOpening());
        QCOMPARE(client.state(), WsState::idle);
        QVERIFY(!client.reconnectPending());
        disconnect(stateWatch);
        Connectivity::instance().injectForTests(true);
        server.reset();
    }

    void noTokenStaysIdleAndSchedulesNothing() {
        TokenStore::resetMemoryForTests();
        QCoro::waitFor(client.connect());
        client.checkAlive();
        QTest::qWait(int(client.timings().backoffFirst.count()) * 4);
        QCOMPARE(client.state(), WsState::idle);
        QVERIFY(states.isEmpty());
        QVERIFY(!client.reconnectPending());
        QVERIFY(server->attemptTimes.isEmpty());
    }

    void backoffDoublesToItsCeilingAndRestartsAfterASuccess() {
        WsTimings t = quiet();
        t.backoffFirst = 100ms;
        t.backoffMax = 1500ms;
        client.setTimingsForTests(t);
        server->mode = ScriptedServer::Mode::refuse;
        // Each wait runs from the moment the client saw the failure to the
        // next attempt reaching the server.
        const auto waitsBefore = [this](int attempt) {
            QList<qint64> failures;
            for (int i = 0; i < states.size(); ++i) {
                if (states.at(i) == WsState::disconnected) {
                    failures << stateTimes.at(i);
                }
            }
            return server->attemptTimes.at(attempt) - failures.at(attempt - 1);
        };
        const auto within = [](qint64 gap, qint64 want) {
            // The next step of the schedule is at least 1.875 times longer.
            return gap >= want * 9 / 10 && gap <= want * 145 / 100 + 10;
        };

        QCoro::waitFor(client.connect());
        QTRY_COMPARE_WITH_TIMEOUT(server->attemptTimes.size(), 7, 15000);
        const QList<qint64> expected{100, 200, 400, 800, 1500, 1500};
        for (int i = 0; i < expected.size(); ++i) {
            const qint64 gap = waitsBefore(i + 1);
            QVERIFY2(within(gap, expected.at(i)),
                     qPrintable(QStringLiteral("wait %1: %2 ms, want %3")
                                    .arg(i + 1)
                                    .arg(gap)
                                    .arg(expected.at(i))));
        }
        QCOMPARE(count(WsState::connected), 0);

        server->mode = ScriptedServer::Mode::accept;
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), WsState::connected, 5000);
        QCOMPARE(client.attempts(), 0);

        server->mode = ScriptedServer::Mode::refuse;
        const int before = int(server->attemptTimes.size());
        server->closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(server->attemptTimes.size(), before + 1, 5000);
        const qint64 gap = waitsBefore(before);
        QVERIFY2(within(gap, 100),
                 qPrintable(QStringLiteral("wait after a success: %1 ms").arg(gap)));
    }

    void aClearedTokenEndsTheRetries() {
        server->mode = ScriptedServer::Mode::refuse;
        QCoro::waitFor(client.connect());
        QVERIFY(client.reconnectPending());
        TokenStore::resetMemoryForTests();  // what a ban does
        QTRY_VERIFY(!client.reconnectPending());
        QTest::qWait(int(client.timings().backoffMax.count()) * 2);
        QCOMPARE(server->attemptTimes.size(), 1);
        QCOMPARE(client.state(), WsState::disconnected);
        QVERIFY(!client.reconnectPending());
    }

    void anOpenCancelsTheRetryThatWasPending() {
        WsTimings t = quiet();
        t.backoffFirst = 400ms;
        client.setTimingsForTests(t);
        server->mode = ScriptedServer::Mode::refuse;
        QCoro::waitFor(client.connect());
        QVERIFY(client.reconnectPending());

        server->mode = ScriptedServer::Mode::accept;
        QCoro::waitFor(client.connect());  // e.g. the shell opening
        QCOMPARE(client.state(), WsState::connected);
        const int seq = client.connectSeq();
        QTest::qWait(700);
        QCOMPARE(client.connectSeq(), seq);
        QCOMPARE(server->attemptTimes.size(), 2);
    }

    void eachOpenCountsOnceAndCarriesTheToken_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("jwt") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2ln-_x";
        QTest::newRow("reserved characters") << "a+b&admin=1#x y/z?";
    }
    void eachOpenCountsOnceAndCarriesTheToken() {
        QFETCH(QString, token);
        setToken(token);
        g_log.clear();
        const int seq0 = client.connectSeq();

        QCoro::waitFor(client.connect());
        QCOMPARE(client.state(), WsState::connected);
        QCOMPARE(client.connectSeq(), seq0 + 1);
        QCOMPARE(count(WsState::connected), 1);
        QCOMPARE(states.first(), WsState::connecting);

        // A second connect while open is not a second open.
        QCoro::waitFor(client.connect());
        QCOMPARE(client.connectSeq(), seq0 + 1);
        QCOMPARE(server->attemptTimes.size(), 1);

        server->closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(client.connectSeq(), seq0 + 2, 3000);
        QCOMPARE(client.state(), WsState::connected);
        QCOMPARE(count(WsState::connected), 2);

        const QUrl url = server->requestUrls.first();
        QCOMPARE(url.path(), QStringLiteral("/ws"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
        if (token.startsWith(QLatin1String("eyJ"))) {
            QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("token=") + token);
        }

        QVERIFY(!g_log.isEmpty());
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(token));
        for (const QString &line : std::as_const(g_log)) {
            QVERIFY2(!line.contains(token) && !line.contains(encoded), qPrintable(line));
        }
    }

    void silentServerIsReplacedAtTheHeartbeat_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("silent") << false;
        QTest::newRow("answering") << true;
    }
    void silentServerIsReplacedAtTheHeartbeat() {
        QFETCH(bool, answers);
        WsTimings t = quiet();
        t.heartbeat = 100ms;
        t.liveness = 350ms;
        client.setTimingsForTests(t);
        server->answerPings = answers;

        QCoro::waitFor(client.connect());
        const qint64 openedAt = server->clock.elapsed();
        const int seq0 = client.connectSeq();
        if (answers) {
            QTest::qWait(900);
            QCOMPARE(client.connectSeq(), seq0);
            QCOMPARE(client.state(), WsState::connected);
            QVERIFY(server->pingsReceived() >= 5);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.connectSeq(), seq0 + 1, 3000);
        // The first tick after 350 ms of silence is the one at 400 ms.
        const qint64 replacedAfter = server->attemptTimes.last() - openedAt;
        QVERIFY2(replacedAfter > 350 && replacedAfter < 650,
                 qPrintable(QString::number(replacedAfter)));
        QVERIFY(server->pingsReceived() >= 2);
        QCOMPARE(client.attempts(), 0);
        // Straight from disconnected to connecting: no back-off wait in between.
        const qsizetype d = states.lastIndexOf(WsState::disconnected);
        QCOMPARE(states.at(d + 1), WsState::connecting);
        QVERIFY(stateTimes.at(d + 1) - stateTimes.at(d) < 50);
    }

    void checkAliveProbesTheConnection_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers the probe") << true;
        QTest::newRow("stays silent") << false;
    }
    void checkAliveProbesTheConnection() {
        QFETCH(bool, answers);
        WsTimings t = quiet();
        t.aliveProbe = 200ms;
        client.setTimingsForTests(t);
        server->answerPings = answers;

        QCoro::waitFor(client.connect());
        const int seq0 = client.connectSeq();
        client.checkAlive();
        QTRY_COMPARE(server->pingsReceived(), 1);
        if (answers) {
            QTest::qWait(600);
            QCOMPARE(client.connectSeq(), seq0);
            QCOMPARE(server->attemptTimes.size(), 1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(client.connectSeq(), seq0 + 1, 3000);
            QCOMPARE(server->attemptTimes.size(), 2);
        }
        QCOMPARE(client.state(), WsState::connected);
    }

    void disconnectWhileAnOpenWaitsEndsIdle() {
        WsTimings t = quiet();
        t.openTimeout = 5s;
        client.setTimingsForTests(t);
        server->mode = ScriptedServer::Mode::hang;

        bool connectDone = false;
        client.connect().then([&connectDone] { connectDone = true; });
        QTRY_COMPARE(server->attemptTimes.size(), 1);
        QCOMPARE(client.state(), WsState::connecting);
        QVERIFY(client.isOpening());

        QElapsedTimer took;
        took.start();
        QCoro::waitFor(client.disconnect());
        QTRY_VERIFY(connectDone);
        QVERIFY(took.elapsed() < 2000);
        QVERIFY(!client.isOpening());
        QTest::qWait(300);
        QCOMPARE(client.state(), WsState::idle);
        QCOMPARE(states.last(), WsState::idle);
        QCOMPARE(count(WsState::disconnected), 0);
        QVERIFY(!client.reconnectPending());
        QCOMPARE(server->attemptTimes.size(), 1);
    }

    void framesReachHandlersOnlyWhenWellFormed_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("type");  // empty: no handler is called
        QTest::addColumn<QJsonObject>("data");
        const QJsonObject none;
        QTest::newRow("not JSON") << QByteArray("hello") << false << QString() << none;
        QTest::newRow("type is a number")
            << QByteArray(R"({"type":5})") << false << QString() << none;
        QTest::newRow("type null")
            << QByteArray(R"({"type":null,"data":{}})") << false << QString() << none;
        QTest::newRow("array") << QByteArray(R"([{"type":"x"}])") << false << QString() << none;
        QTest::newRow("invalid UTF-8 bytes")
            << QByteArray("{\"type\":\"\xff\"}") << true << QString() << none;
        QTest::newRow("no data") << QByteArray(R"({"type":"x"})") << false << "x" << none;
        QTest::newRow("data not an object")
            << QByteArray(R"({"type":"x","data":[1]})") << false << "x" << none;
        QTest::newRow("text frame")
            << QByteArray(R"({"type":"new_message","data":{"id":7,"t":"你好"}})") << false
            << "new_message" << QJsonObject{{"id", 7}, {"t", QStringLiteral("你好")}};
        QTest::newRow("bytes frame") << QByteArray(R"({"type":"typing","data":{"k":"v"}})") << true
                                     << "typing" << QJsonObject{{"k", "v"}};
    }
    void framesReachHandlersOnlyWhenWellFormed() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, binary);
        QFETCH(QString, type);
        QFETCH(QJsonObject, data);
        WsTimings t = quiet();
        t.aliveProbe = 250ms;
        client.setTimingsForTests(t);
        // The frame is the only answer to the probe, so it must count for liveness.
        server->onText = [&](QWebSocket *c, const QString &) {
            if (binary) {
                c->sendBinaryMessage(frame);
            } else {
                c->sendTextMessage(QString::fromUtf8(frame));
            }
        };
        QObject owner;
        QList<QPair<QString, QJsonObject>> got;
        client.addHandler(
            &owner, [&got](const QString &ty, const QJsonObject &d) { got << qMakePair(ty, d); });

        QCoro::waitFor(client.connect());
        const int seq0 = client.connectSeq();
        client.checkAlive();
        QTest::qWait(int(t.aliveProbe.count()) * 2);
        QCOMPARE(client.connectSeq(), seq0);
        QCOMPARE(client.state(), WsState::connected);
        if (type.isEmpty()) {
            QVERIFY(got.isEmpty());
        } else {
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.first().first, type);
            QCOMPARE(got.first().second, data);
        }
    }

    // A frame past the bound never reaches a handler nor stays in memory: the
    // connection drops with one log line and reopens; the largest frame the
    // protocol needs still arrives.
    void oversizedFramesAreDropped_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("a long text with its quote") << qint64(200 << 10) << true;
        QTest::newRow("at the bound") << WsClient::kMaxIncomingBytes << true;
        QTest::newRow("one byte over") << WsClient::kMaxIncomingBytes + 1 << false;
        QTest::newRow("many times over") << WsClient::kMaxIncomingBytes * 16 << false;
    }
    void oversizedFramesAreDropped() {
        QFETCH(qint64, size);
        QFETCH(bool, delivered);
        const QString head = QStringLiteral(R"({"type":"big","data":{"t":")");
        const QString tail = QStringLiteral(R"("}})");
        const QString big =
            head + QString(size - head.size() - tail.size(), QLatin1Char('x')) + tail;
        QCOMPARE(big.toUtf8().size(), size);
        QObject owner;
        QStringList got;
        client.addHandler(&owner, [&got](const QString &ty, const QJsonObject &) { got << ty; });
        QCoro::waitFor(client.connect());
        const int seq0 = client.connectSeq();
        g_log.clear();
        server->last()->sendTextMessage(big);
        server->last()->sendTextMessage(QStringLiteral(R"({"type":"after","data":{}})"));
        if (delivered) {
            QTRY_COMPARE(got, (QStringList{"big", "after"}));
            QCOMPARE(client.connectSeq(), seq0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.connectSeq(), seq0 + 1, 5000);
        QVERIFY(!got.contains(QStringLiteral("big")));
        const auto dropped = std::count_if(g_log.cbegin(), g_log.cend(), [](const QString &l) {
            return l.contains(QLatin1String("dropped a frame"));
        });
        QCOMPARE(dropped, 1);
        server->last()->sendTextMessage(QStringLiteral(R"({"type":"next","data":{}})"));
        QTRY_VERIFY(got.contains(QStringLiteral("next")));
    }

    void handlersSurviveEachOtherDuringDispatch() {
        QCoro::waitFor(client.connect());
        QStringList log;
        auto owner1 = std::make_unique<QObject>();
        auto owner2 = std::make_unique<QObject>();
        auto owner3 = std::make_unique<QObject>();
        auto *owner4 = new QObject;
        QObject sameOwner;
        WsClient::HandlerId id2 = 0;
        WsClient::HandlerId id5 = 0;

        client.addHandler(owner1.get(), [&log](const QString &ty, const QJsonObject &) {
            log << "1:" + ty;
            throw std::runtime_error("handler fault");
        });
        id2 = client.addHandler(owner2.get(), [&](const QString &ty, const QJsonObject &) {
            log << "2:" + ty;
            client.removeHandler(id2);
        });
        client.addHandler(owner3.get(), [&](const QString &ty, const QJsonObject &) {
            log << "3:" + ty;
            if (ty == QLatin1String("one")) {
                delete owner4;  // its handler comes next and must not run
                id5 = client.addHandler(
                    owner3.get(),
                    [&log](const QString &t2, const QJsonObject &) { log << "5:" + t2; });
            }
        });
        client.addHandler(owner4,
                          [&log](const QString &ty, const QJsonObject &) { log << "4:" + ty; });
        // Two equal callbacks of one owner: removing one handle keeps the other.
        const auto same = [&log](const QString &ty, const QJsonObject &) { log << "6:" + ty; };
        const WsClient::HandlerId first = client.addHandler(&sameOwner, same);
        client.addHandler(&sameOwner, same);
        client.removeHandler(first);

        server->last()->sendTextMessage(R"({"type":"one","data":{}})");
        server->last()->sendTextMessage(R"({"type":"two","data":{}})");
        QTRY_VERIFY(log.contains("3:two"));
        QCOMPARE(log, (QStringList{"1:one", "2:one", "3:one", "6:one", "1:two", "3:two", "6:two",
                                   "5:two"}));
        QVERIFY(id5 != 0);

        // A destroyed owner takes its handler with it.
        owner3.reset();
        log.clear();
        server->last()->sendTextMessage(R"({"type":"three"})");
        QTRY_VERIFY(log.contains("6:three"));
        QCOMPARE(log, (QStringList{"1:three", "6:three"}));
    }

    void anImmediateOpenWhenTheNetworkReturns_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("opensAtOnce");
        QTest::newRow("lost and back") << QStringList{"lost", "back"} << true;
        QTest::newRow("back without a loss") << QStringList{"back"} << false;
        QTest::newRow("lost only") << QStringList{"lost"} << false;
        QTest::newRow("checkAlive") << QStringList{"checkAlive"} << true;
    }
    void anImmediateOpenWhenTheNetworkReturns() {
        QFETCH(QStringList, steps);
        QFETCH(bool, opensAtOnce);
        WsTimings t = quiet();
        t.backoffFirst = 20s;  // the timer must not be what reopens
        t.backoffMax = 20s;
        client.setTimingsForTests(t);
        server->mode = ScriptedServer::Mode::refuse;

        QCoro::waitFor(client.connect());
        QCOMPARE(client.state(), WsState::disconnected);
        QVERIFY(client.reconnectPending());
        QCOMPARE(server->attemptTimes.size(), 1);
        server->mode = ScriptedServer::Mode::accept;

        for (const QString &step : steps) {
            if (step == QLatin1String("checkAlive")) {
                client.checkAlive();
            } else {
                Connectivity::instance().injectForTests(step == QLatin1String("back"));
            }
        }
        if (opensAtOnce) {
            QTRY_COMPARE_WITH_TIMEOUT(client.state(), WsState::connected, 3000);
            QCOMPARE(server->attemptTimes.size(), 2);
        } else {
            QTest::qWait(300);
            QCOMPARE(server->attemptTimes.size(), 1);
            QCOMPARE(client.state(), WsState::disconnected);
            QVERIFY(client.reconnectPending());
        }
    }

    void sendQueuesWhileOpeningAndDropsWithoutASocket() {
        client.send("dropped", {{"n", 1}});  // no socket yet
        server->mode = ScriptedServer::Mode::accept;
        bool done = false;
        client.connect().then([&done] { done = true; });
        QCOMPARE(client.state(), WsState::connecting);
        client.send("queued", {{"n", 2}});
        QTRY_VERIFY(done);
        client.send("direct", {{"n", 3}});
        QTRY_COMPARE(server->received.size(), 2);
        QCOMPARE(parse(server->received.at(0)),
                 (QJsonObject{{"type", "queued"}, {"data", QJsonObject{{"n", 2}}}}));
        QCOMPARE(parse(server->received.at(1)).value("type").toString(), QStringLiteral("direct"));
    }

    void trustsTheConfiguredCaForTls_data() {
        QTest::addColumn<bool>("withCa");
        QTest::newRow("unknown CA refused") << false;
        QTest::newRow("configured CA trusted") << true;
    }
    void trustsTheConfiguredCaForTls() {
        QFETCH(bool, withCa);
        QTemporaryDir dir;
        const QString d = dir.path();
        QVERIFY(
            runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                        "/CN=tovi test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                       d));
        QVERIFY(runOpenssl(
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"},
            d));
        QFile ext(d + "/ext.cnf");
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        QVERIFY(
            runOpenssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"},
                       d));
        QFile keyFile(d + "/srv.key");
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(d + "/srv.pem").value(0));
        tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
        QVERIFY(!tls.privateKey().isNull());

        QWebSocketServer wss(QStringLiteral("tls"), QWebSocketServer::SecureMode);
        wss.setSslConfiguration(tls);
        QVERIFY(wss.listen(QHostAddress::LocalHost, 0));
        int accepted = 0;
        connect(&wss, &QWebSocketServer::newConnection, this, [&] {
            while (QWebSocket *c = wss.nextPendingConnection()) {
                c->setParent(&wss);
                ++accepted;
            }
        });
        AppConfig::instance().setServerUrl(
            QUrl(QStringLiteral("https://127.0.0.1:%1").arg(wss.serverPort())));
        AppConfig::instance().setCaFile(withCa ? d + "/ca.pem" : QString());
        WsTimings t = quiet();
        t.backoffFirst = 20s;
        client.setTimingsForTests(t);

        QCoro::waitFor(client.connect());
        if (withCa) {
            QCOMPARE(client.state(), WsState::connected);
            QTRY_COMPARE(accepted, 1);
        } else {
            QCOMPARE(client.state(), WsState::disconnected);
            QVERIFY(client.reconnectPending());
            QCOMPARE(accepted, 0);
        }
        QCoro::waitFor(client.disconnect());
    }
};

QTEST_GUILESS_MAIN(TestWsClient)
#include "test_ws_client.moc"

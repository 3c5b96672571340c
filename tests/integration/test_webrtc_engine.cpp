#include "platform/webrtc_engine.h"

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>
#include <memory>

#include "platform/webrtc_sdp.h"
#include "services/app_config.h"
#include "services/call_service.h"

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

int threadCount() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Threads:")) {
            return line.mid(8).trimmed().toInt();
        }
    }
    return -1;
}

// A port that is free for both TCP and UDP on 127.0.0.1.
quint16 freePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0)) {
            continue;
        }
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort())) {
            return tcp.serverPort();
        }
    }
    return 0;
}

// One side of a call, with the signalling a call service would do: remote
// candidates wait until the remote description is applied, then go in order.
struct Side {
    std::unique_ptr<WebRtcEngine> engine = std::make_unique<WebRtcEngine>();
    QList<WebRtcIceCandidate> gathered;
    QList<WebRtcIceCandidate> pending;
    bool remoteSet = false;
    int queuedBeforeRemote = 0;
    int addFailures = 0;

    void receive(const WebRtcIceCandidate &c) {
        if (!remoteSet) {
            pending.append(c);
            ++queuedBeforeRemote;
        } else if (!engine->addIceCandidate(c)) {
            ++addFailures;
        }
    }
    void drain() {
        remoteSet = true;
        for (const auto &c : std::exchange(pending, {})) {
            if (!engine->addIceCandidate(c)) {
                ++addFailures;
            }
        }
    }
};

// Caller `a` sends its candidates to `b` by mid only (as some browsers do);
// `b` sends them back with an m-line index.
void wire(Side &a, Side &b) {
    QObject::connect(a.engine.get(), &WebRtcEngine::localCandidate, a.engine.get(),
                     [&a, &b](WebRtcIceCandidate c) {
                         a.gathered.append(c);
                         c.sdpMLineIndex.reset();
                         b.receive(c);
                     });
    QObject::connect(b.engine.get(), &WebRtcEngine::localCandidate, b.engine.get(),
                     [&a, &b](const WebRtcIceCandidate &c) {
                         b.gathered.append(c);
                         a.receive(c);
                     });
}

WebRtcEngine::Options loopbackOptions() {
    WebRtcEngine::Options o;
    o.localAddress = kLoopback;
    o.microphone = WebRtcEngine::Microphone::TestTone;
    return o;
}

// Offer, answer and candidates between two engines, the caller's offer made
// before the callee has applied anything. Returns false on the first failure.
bool negotiate(Side &a, Side &b, const WebRtcEngine::Options &oa, const WebRtcEngine::Options &ob,
               QString *why) {
    auto fail = [why](const char *what) {
        *why = QString::fromLatin1(what);
        return false;
    };
    // The callee builds its connection first, as on acceptance.
    QString err;
    if (!b.engine->createPeerConnection(ob, &err) || !a.engine->createPeerConnection(oa, &err)) {
        *why = err;
        return false;
    }
    wire(a, b);
    const auto offer = QCoro::waitFor(a.engine->createOffer());
    if (!offer || offer->type != QLatin1String("offer") || offer->sdp.isEmpty()) {
        return fail("no offer");
    }
    if (!QCoro::waitFor(a.engine->setLocalDescription(*offer))) {
        return fail("offer not applied locally");
    }
    // Let the caller's candidates reach the callee before its remote description.
    if (!QTest::qWaitFor([&] { return !b.pending.isEmpty(); }, 5000)) {
        return fail("the caller gathered no candidate");
    }
    if (!QCoro::waitFor(b.engine->setRemoteDescription(*offer))) {
        return fail("offer refused");
    }
    b.drain();
    const auto answer = QCoro::waitFor(b.engine->createAnswer());
    if (!answer || answer->type != QLatin1String("answer")) {
        return fail("no answer");
    }
    if (!QCoro::waitFor(b.engine->setLocalDescription(*answer))) {
        return fail("answer not applied locally");
    }
    if (!QCoro::waitFor(a.engine->setRemoteDescription(*answer))) {
        return fail("answer refused");
    }
    a.drain();
    return true;
}

bool bothConnected(Side &a, Side &b, int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [&] {
            return a.engine->connectionState() == QLatin1String("connected") &&
                   b.engine->connectionState() == QLatin1String("connected");
        },
        timeoutMs);
}

}  // namespace

class TestWebRtcEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
        QString why;
        QVERIFY2(WebRtcEngine::initialise(&why), qPrintable(why));
    }

    void opusPayloadType_data() {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<int>("pt");
        QTest::newRow("browser offer")
            << QStringLiteral(
                   "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 63 9\r\na=mid:0\r\n"
                   "a=rtpmap:63 red/48000/2\r\na=rtpmap:111 opus/48000/2\r\n")
            << 111;
        QTest::newRow("ours")
            << QStringLiteral("v=0\nm=audio 9 UDP/TLS/RTP/SAVPF 96\na=rtpmap:96 OPUS/48000/2\n")
            << 96;
        QTest::newRow("opus only under video")
            << QStringLiteral(
                   "v=0\nm=audio 9 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n"
                   "m=video 9 RTP/AVP 111\na=rtpmap:111 opus/48000/2\n")
            << -1;
        QTest::newRow("none") << QStringLiteral("v=0\n") << -1;
        // The peer writes these numbers; the payloader takes 0..127 only.
        QTest::newRow("out of range, then a usable one")
            << QStringLiteral(
                   "m=audio 9 RTP/AVP 163 111\na=rtpmap:163 opus/48000/2\n"
                   "a=rtpmap:111 opus/48000/2\n")
            << 111;
        QTest::newRow("too long to be a number")
            << QStringLiteral("m=audio 9 RTP/AVP 1\na=rtpmap:99999999999 opus/48000\n") << -1;
    }
    void opusPayloadType() {
        QFETCH(QString, sdp);
        QTEST(webrtc_sdp::opusPayloadType(sdp), "pt");
    }

    void sdpAndServerHelpers() {
        QCOMPARE(
            webrtc_sdp::mids(QStringLiteral("v=0\nm=audio 9 x 1\na=mid:audio0\nm=video 9 x 2\n")),
            QStringList({QStringLiteral("audio0"), QString()}));
        QCOMPARE(webrtc_sdp::candidateAddress(
                     QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 50000 typ host")),
                 kLoopback);
        QCOMPARE(
            webrtc_sdp::candidateAddress(QStringLiteral("a=candidate:1 1 UDP 1 ::1 5 typ host")),
            QStringLiteral("::1"));
        QVERIFY(webrtc_sdp::candidateAddress(QStringLiteral("garbage")).isEmpty());

        const auto s = webrtc_sdp::agentServers({
            {QStringLiteral("stun:im.example.cn:3478"), {}, {}},
            {QStringLiteral("stun:second.example.cn:19302"), {}, {}},
            {QStringLiteral("turn:im.example.cn:3478?transport=udp"), QStringLiteral("u@x"),
             QStringLiteral("p:/w")},
            {QStringLiteral("turns://im.example.cn:5349"), QStringLiteral("u"),
             QStringLiteral("c")},
        });
        // One STUN server is all the agent takes; credentials must not break the URL.
        QCOMPARE(s.stun, QStringLiteral("stun://im.example.cn:3478"));
        QCOMPARE(
            s.turn,
            QStringList({QStringLiteral("turn://u%40x:p%3A%2Fw@im.example.cn:3478?transport=udp"),
                         QStringLiteral("turns://u:c@im.example.cn:5349")}));
    }

    void defaultOptionsFollowConfigUnlessOverridden() {
        AppConfig &cfg = AppConfig::instance();
        cfg.setIceServers({{QStringLiteral("stun:127.0.0.1:3478"), {}, {}}});
        qputenv("TOVI_ICE_ADDRESS", "127.0.0.1");
        WebRtcEngine::Options o = CallService::engineOptions();
        QCOMPARE(o.iceServers.size(), 1);
        QCOMPARE(o.localAddress, kLoopback);
        QVERIFY(o.microphone == WebRtcEngine::Microphone::TestTone);  // TOVI_AUDIO=test
        qunsetenv("TOVI_ICE_ADDRESS");
        o.transportPolicy = WebRtcEngine::IceTransportPolicy::Relay;
        o.microphone = WebRtcEngine::Microphone::Device;
        CallService::setEngineOptionsForTests(o);
        QVERIFY(CallService::engineOptions().transportPolicy ==
                WebRtcEngine::IceTransportPolicy::Relay);
        // A test's network set-up never opens the real microphone.
        QVERIFY(CallService::engineOptions().microphone == WebRtcEngine::Microphone::TestTone);
        CallService::setEngineOptionsForTests(std::nullopt);
        QVERIFY(CallService::engineOptions().localAddress.isEmpty());
        cfg.setIceServers({});
    }

    void candidateNeedsAConnectionAndAKnownMid() {
        WebRtcEngine e;
        QVERIFY(!e.addIceCandidate(
            {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5 typ host"), QStringLiteral("0"), 0}));
        QVERIFY(e.createPeerConnection(loopbackOptions()));
        // Before a remote description a mid names nothing.
        QVERIFY(!e.addIceCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5 typ host"),
                                    QStringLiteral("0"), std::nullopt}));
        // An answer with no offer out is refused, and the refusal comes back.
        QVERIFY(!QCoro::waitFor(e.setRemoteDescription(
            {QStringLiteral("answer"),
             QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n")})));
    }

    // The caller offers Opus as a browser does (payload type 111); the callee
    // must follow it or its audio never arrives.
    void callCarriesAudioBothWaysAndMuteSilencesThePeer() {
        Side a, b;
        WebRtcEngine::Options oa = loopbackOptions();
        oa.opusPayloadType = 111;
        QString why;
        QVERIFY2(negotiate(a, b, oa, loopbackOptions(), &why), qPrintable(why));
        QVERIFY(bothConnected(a, b));
        QVERIFY(b.queuedBeforeRemote > 0);
        QCOMPARE(a.addFailures + b.addFailures, 0);
        for (const Side *s : {&a, &b}) {
            QVERIFY(!s->gathered.isEmpty());
            for (const auto &c : s->gathered) {
                QCOMPARE(webrtc_sdp::candidateAddress(c.candidate), kLoopback);
                QVERIFY2(!c.sdpMid.isEmpty(), qPrintable(c.candidate));
            }
        }

        QTRY_VERIFY_WITH_TIMEOUT(
            a.engine->stats().rtpBytesReceived > 0 && b.engine->stats().rtpBytesReceived > 0, 5000);
        QVERIFY(a.engine->stats().rtpBytesSent > 0);
        QTRY_VERIFY_WITH_TIMEOUT(b.engine->receivedLevelDb() > -30, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(a.engine->receivedLevelDb() > -30, 5000);

        a.engine->setMicrophoneEnabled(false);
        QVERIFY(!a.engine->microphoneEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(b.engine->receivedLevelDb() < -60, 5000);
        // Muted is silence, not a gap: RTP keeps flowing.
        const quint64 before = b.engine->stats().rtpBytesReceived;
        QTRY_VERIFY_WITH_TIMEOUT(b.engine->stats().rtpBytesReceived > before + 1000, 5000);
        QVERIFY(a.engine->receivedLevelDb() > -30);

        a.engine->setMicrophoneEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(b.engine->receivedLevelDb() > -30, 5000);

        a.engine->setSpeakerOn(true);
        QVERIFY(a.engine->speakerOn());

        a.engine->close();
        b.engine->close();
        QCOMPARE(a.engine->connectionState(), QStringLiteral("closed"));
        QVERIFY(!a.engine->hasPeerConnection());
        a.engine->close();  // twice is harmless
    }

    // A peer that disappears without a hang-up keeps ICE "connected" on this
    // side; only the missing RTP tells.
    void vanishedPeerIsReportedAsStalled() {
        const int savedTimeout = WebRtcEngine::Timing::noMediaTimeoutMs;
        const int savedTick = WebRtcEngine::Timing::watchdogTickMs;
        WebRtcEngine::Timing::noMediaTimeoutMs = 800;
        WebRtcEngine::Timing::watchdogTickMs = 100;
        Side a, b;
        QString why;
        QVERIFY2(negotiate(a, b, loopbackOptions(), loopbackOptions(), &why), qPrintable(why));
        QVERIFY(bothConnected(a, b));
        QSignalSpy stalled(b.engine.get(), &WebRtcEngine::mediaStalled);
        QTRY_VERIFY_WITH_TIMEOUT(b.engine->stats().rtpBytesReceived > 0, 5000);
        QTest::qWait(1000);
        QCOMPARE(stalled.count(), 0);  // flowing media never trips it

        a.engine.reset();
        QVERIFY(stalled.wait(5000));
        QCOMPARE(b.engine->connectionState(), QStringLiteral("connected"));
        WebRtcEngine::Timing::noMediaTimeoutMs = savedTimeout;
        WebRtcEngine::Timing::watchdogTickMs = savedTick;
    }

    // Awaited steps still finish when the engine is closed under them.
    void closingResumesPendingSteps() {
        auto e = std::make_unique<WebRtcEngine>();
        QVERIFY(e->createPeerConnection(loopbackOptions()));
        auto task = e->createOffer();
        e.reset();
        const auto offer = QCoro::waitFor(task);
        Q_UNUSED(offer);  // either a result or a failure, but it returns
    }

    void repeatedCallsLeaveNoThreads() {
        // One call first: GStreamer keeps a few pool threads for good.
        auto oneCall = [] {
            Side a, b;
            QString why;
            if (!negotiate(a, b, loopbackOptions(), loopbackOptions(), &why)) {
                qWarning() << why;
                return false;
            }
            return bothConnected(a, b);
        };
        QVERIFY(oneCall());
        QTest::qWait(200);
        const int before = threadCount();
        for (int i = 0; i < 20; ++i) {
            QVERIFY2(oneCall(), qPrintable(QStringLiteral("call %1").arg(i)));
        }
        // Idle pool threads linger a moment after the last call.
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before + 2, 5000);
        qInfo() << "threads before" << before << "after" << threadCount();
    }

    void relayOnlyCallThroughTurn() {
        const QString turnserver = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (turnserver.isEmpty()) {
            QSKIP("coturn's turnserver is not installed");
        }
        QTemporaryDir dir;
        const quint16 port = freePort();
        QVERIFY(port != 0);
        const QString user = QStringLiteral("tovi");
        const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");
        QFile conf(dir.filePath(QStringLiteral("turn.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\n"
                                  "listening-port=%1\nmin-port=%2\nmax-port=%3\n"
                                  "lt-cred-mech\nuser=%4:%5\nrealm=tovi.test\n"
                                  "no-cli\nno-tls\nno-dtls\nallow-loopback-peers\n"
                                  "fingerprint\nrelay-threads=2\nuserdb=%6\npidfile=%7\n"
                                  "log-file=stdout\nsimple-log\n")
                       .arg(port)
                       .arg(50000 + port % 1000 * 10)
                       .arg(50000 + port % 1000 * 10 + 9)
                       .arg(user, secret, dir.filePath(QStringLiteral("turndb")),
                            dir.filePath(QStringLiteral("turn.pid")))
                       .toUtf8());
        conf.close();
        QProcess turn;
        turn.setProcessChannelMode(QProcess::MergedChannels);
        turn.start(turnserver, {QStringLiteral("-c"), conf.fileName()});
        QVERIFY(turn.waitForStarted());
        auto stopTurn = qScopeGuard([&turn] {
            turn.terminate();
            if (!turn.waitForFinished(3000)) {
                turn.kill();
                turn.waitForFinished();
            }
        });
        QVERIFY(QTest::qWaitFor(
            [port] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(200);
            },
            5000));

        WebRtcEngine::Options o = loopbackOptions();
        o.transportPolicy = WebRtcEngine::IceTransportPolicy::Relay;
        o.iceServers = {
            {QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port), user, secret}};
        Side a, b;
        QString why;
        QVERIFY2(negotiate(a, b, o, o, &why), qPrintable(why));
        QVERIFY2(bothConnected(a, b, 15000), qPrintable(QString::fromUtf8(turn.readAll())));
        for (const Side *s : {&a, &b}) {
            for (const auto &c : s->gathered) {
                QVERIFY2(c.candidate.contains(QLatin1String(" typ relay")),
                         qPrintable(c.candidate));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            a.engine->stats().rtpBytesReceived > 0 && b.engine->stats().rtpBytesReceived > 0, 5000);
    }
};

QTEST_GUILESS_MAIN(TestWebRtcEngine)
#include "test_webrtc_engine.moc"

// Two client cores on the dev server call each other through webrtcbin: this
// process is the caller (its own CallService on the real WsClient and
// MessageService), a second process of this executable is the callee.

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>
#include <memory>

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/call_pages.h"
#include "platform/webrtc_engine.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/call_service.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "test_call_peer.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "widgets/call_overlay.h"

namespace {

using callpeer::PeerProcess;

WebRtcEngine::Options loopback() {
    WebRtcEngine::Options o;
    o.localAddress = QStringLiteral("127.0.0.1");
    return o;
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

// coturn on 127.0.0.1 with one long-term user, for relay-only calls.
class Turn {
public:
    const QString user = QStringLiteral("tovi");
    const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");

    bool start() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        port_ = freePort();
        if (exe.isEmpty() || port_ == 0) {
            return false;
        }
        QFile conf(dir_.filePath(QStringLiteral("turn.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            return false;
        }
        const int relayBase = 40000 + port_ % 1000 * 10;
        conf.write(QStringLiteral("listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\n"
                                  "listening-port=%1\nmin-port=%2\nmax-port=%3\n"
                                  "lt-cred-mech\nuser=%4:%5\nrealm=tovi.test\n"
                                  "no-cli\nno-tls\nno-dtls\nallow-loopback-peers\n"
                                  "fingerprint\nrelay-threads=2\nuserdb=%6\npidfile=%7\n"
                                  "log-file=stdout\nsimple-log\n")
                       .arg(port_)
                       .arg(relayBase)
                       .arg(relayBase + 9)
                       .arg(user, secret, dir_.filePath(QStringLiteral("turndb")),
                            dir_.filePath(QStringLiteral("turn.pid")))
                       .toUtf8());
        conf.close();
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(exe, {QStringLiteral("-c"), conf.fileName()});
        if (!proc_.waitForStarted()) {
            return false;
        }
        return QTest::qWaitFor(
            [this] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port_);
                return s.waitForConnected(200);
            },
            5000);
    }
    ~Turn() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(3000)) {
                proc_.kill();
                proc_.waitForFinished();
            }
        }
    }
    QString url() const { return QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port_); }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
};

// Every log line of this process while it is installed.
QStringList *capturedLog = nullptr;
QtMessageHandler previousHandler = nullptr;
void captureLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    if (capturedLog) {
        capturedLog->append(msg);
    }
    previousHandler(type, ctx, msg);
}

QList<QJsonObject> callRecords(const QString &peerId) {
    QList<QJsonObject> out;
    const QList<QJsonObject> page =
        QCoro::waitFor(MessageService::history(std::nullopt, 1, QString(), peerId));
    for (const QJsonObject &m : page) {
        if (m.value("content").toString().startsWith(QStringLiteral("[语音通话]"))) {
            out.append(m);
        }
    }
    return out;
}

}  // namespace

class TestCallE2e : public QObject {
    Q_OBJECT

    DevServer server_;
    std::unique_ptr<ServerTestUser> me_;
    std::unique_ptr<ServerTestUser> other_;

    // Caller here, callee there, until both are connected.
    bool connectCall(CallService &calls, PeerProcess &peer) {
        if (!QTest::qWaitFor([&] { return peer.connected(); }, 15000)) {
            qWarning() << "peer did not connect" << peer.log();
            return false;
        }
        if (!QCoro::waitFor(calls.startOutgoing(other_->id, QStringLiteral("乙")))) {
            return false;
        }
        if (!QTest::qWaitFor([&] { return peer.state() == int(CallState::incomingRinging); },
                             5000)) {
            qWarning() << "no ringing on the other side" << peer.log();
            return false;
        }
        peer.command(QStringLiteral("accept"));
        return QTest::qWaitFor(
            [&] {
                return calls.state() == CallState::connected &&
                       peer.state() == int(CallState::connected);
            },
            15000);
    }

    // Both directions carry RTP.
    bool mediaFlows(CallService &calls, PeerProcess &peer) {
        return QTest::qWaitFor(
            [&] {
                quint64 sent = 0, received = 0;
                double level = 0;
                const WebRtcEngine *pc = calls.peerConnectionForTests();
                return pc && pc->stats().rtpBytesReceived > 0 && pc->stats().rtpBytesSent > 0 &&
                       peer.stats(&sent, &received, &level) && sent > 0 && received > 0;
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(server_.isRunning(), qPrintable(server_.errorString()));
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({});
        AppConfig::instance().setServerUrl(server_.baseUrl());
        ApiClient::instance().resetForTests();
        CallService::setEngineOptionsForTests(loopback());
        me_ = std::make_unique<ServerTestUser>(server_, QStringLiteral("13300000001"));
        other_ = std::make_unique<ServerTestUser>(server_, QStringLiteral("13300000002"));
        QVERIFY(!me_->token.isEmpty() && !other_->token.isEmpty());
        QCoro::waitFor(TokenStore::save(me_->token, me_->id, std::nullopt, QStringLiteral("甲")));
        startDetached(WsClient::instance().connect());
        QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 10000);
    }
    void cleanupTestCase() {
        startDetached(WsClient::instance().disconnect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::idle);
        CallService::setEngineOptionsForTests(std::nullopt);
    }

    void callConnectsMutesAndHangsUp() {
        PeerProcess peer(QCoreApplication::applicationFilePath(), server_.baseUrl(), other_->token,
                         other_->id);
        CallService calls(CallService::Hooks{});
        CallOverlay overlay(calls, new QWidget, &newIncomingCallPage);
        overlay.resize(800, 600);
        overlay.show();
        QVERIFY(connectCall(calls, peer));
        QCOMPARE(*calls.peerName(), QStringLiteral("乙"));
        QVERIFY2(mediaFlows(calls, peer), peer.log().constData());

        // Our tone is heard there; muting here silences it there.
        quint64 sent = 0, received = 0;
        double level = 0;
        QVERIFY(QTest::qWaitFor([&] { return peer.stats(&sent, &received, &level) && level > -30; },
                                5000));
        QCoro::waitFor(calls.toggleMute());
        QVERIFY(calls.muted());
        QVERIFY2(QTest::qWaitFor(
                     [&] { return peer.stats(&sent, &received, &level) && level < -60; }, 5000),
                 qPrintable(QString::number(level)));
        // Muted is silence, not a gap: the peer's call stays up.
        QCOMPARE(peer.state(), int(CallState::connected));

        QTRY_VERIFY_WITH_TIMEOUT(calls.durationSecs() >= 1, 3000);
        calls.hangup();
        QCOMPARE(calls.state(), CallState::ended);
        const int secs = calls.lastDurationSecs();
        QVERIFY(secs >= 1);
        QVERIFY(overlay.banner());
        QCOMPARE(overlay.banner()->text(),
                 QStringLiteral("通话结束 · ") + CallService::_fmtDuration(secs));
        // The other side ends as a hang-up too, with its own duration.
        QTRY_VERIFY_WITH_TIMEOUT(
            peer.state() == int(CallState::ended) || peer.state() == int(CallState::idle), 5000);
        QCOMPARE(peer.reason(), int(CallEndReason::hangup));
        QVERIFY(peer.lastSecs() >= 1);
        QVERIFY(CallOverlay::_endedText(CallEndReason::hangup, peer.lastSecs())
                    .startsWith(QStringLiteral("通话结束 · ")));

        // One record in the chat, sent by the caller.
        QList<QJsonObject> records;
        QVERIFY(QTest::qWaitFor(
            [&] {
                records = callRecords(other_->id);
                return !records.isEmpty();
            },
            5000));
        QTest::qWait(300);
        records = callRecords(other_->id);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].value("content").toString(),
                 QStringLiteral("[语音通话] 时长 ") + CallService::_fmtDuration(secs));
        QCOMPARE(records[0].value("msg_type").toString(), QStringLiteral("system"));
        QCOMPARE(json::text(records[0].value("sender_id")), me_->id);
        QTRY_COMPARE(calls.state(), CallState::idle);
    }

    // ICE limited to relay candidates on both sides still connects, through
    // coturn on loopback.
    void relayOnlyCallConnects() {
        Turn turn;
        if (!turn.start()) {
            QSKIP("coturn's turnserver is not available");
        }
        WebRtcEngine::Options relay = loopback();
        relay.transportPolicy = WebRtcEngine::IceTransportPolicy::Relay;
        relay.iceServers = {{turn.url(), turn.user, turn.secret}};
        CallService::setEngineOptionsForTests(relay);
        auto restore = qScopeGuard([] { CallService::setEngineOptionsForTests(loopback()); });

        PeerProcess peer(
            QCoreApplication::applicationFilePath(), server_.baseUrl(), other_->token, other_->id,
            turn.url() + QLatin1Char('|') + turn.user + QLatin1Char('|') + turn.secret);
        QStringList lines;
        capturedLog = &lines;
        previousHandler = qInstallMessageHandler(captureLog);
        auto uninstall = qScopeGuard([] {
            qInstallMessageHandler(previousHandler);
            capturedLog = nullptr;
        });
        CallService calls(CallService::Hooks{});
        QVERIFY2(connectCall(calls, peer), peer.log().constData());
        QVERIFY(mediaFlows(calls, peer));
        // The TURN credential is never written to a log, here or there.
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(turn.secret));
        QVERIFY(!peer.log().contains(turn.secret.toLatin1()));
        peer.command(QStringLiteral("hangup"));
        QTRY_COMPARE(calls.state(), CallState::ended);
        QCOMPARE(*calls.lastEndReason(), CallEndReason::hangup);
        QTRY_COMPARE(calls.state(), CallState::idle);
    }
};

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--peer") == 0) {
            return callpeer::run(argc, argv);
        }
    }
    QApplication app(argc, argv);
    TestCallE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_call_e2e.moc"

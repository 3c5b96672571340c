#pragma once

// The other party of a call, in its own process: a complete client core
// (TokenStore, WsClient, CallService::instance) signed in as a second user,
// driven by lines on stdin and reporting on stdout. The call test starts its
// own executable with "--peer"; the call benchmark starts it too.
//
// Environment: TOVI_SERVER, TOVI_PEER_TOKEN, TOVI_PEER_ID, TOVI_DATA_HOME;
// TOVI_PEER_TURN="url|user|credential" forces relay-only ICE through it.
//
// Commands: "accept", "reject", "hangup", "mute", "call <id>", "stats", "quit".
// Reports: "ws <state>", "state <s> reason <r> last <secs> dur <secs>",
// "stats <sent> <received> <levelDb>", "threads <n>".

#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>

#include "platform/webrtc_engine.h"
#include "services/app_config.h"
#include "services/call_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "utils/async.h"

namespace callpeer {

inline void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

inline QString stateLine(const CallService &c) {
    return QStringLiteral("state %1 reason %2 last %3 dur %4")
        .arg(int(c.state()))
        .arg(c.lastEndReason() ? int(*c.lastEndReason()) : -1)
        .arg(c.lastDurationSecs())
        .arg(c.durationSecs());
}

inline WebRtcEngine::Options optionsFromEnvironment() {
    WebRtcEngine::Options o;
    o.localAddress = QStringLiteral("127.0.0.1");
    const QStringList turn = qEnvironmentVariable("TOVI_PEER_TURN").split(QLatin1Char('|'));
    if (turn.size() == 3) {
        o.iceServers = {{turn[0], turn[1], turn[2]}};
        o.transportPolicy = WebRtcEngine::IceTransportPolicy::Relay;
    }
    return o;
}

inline QCoro::Task<> signIn(QString token, QString userId) {
    co_await TokenStore::save(std::move(token), std::move(userId));
    co_await WsClient::instance().connect();
}

inline int run(int argc, char **argv) {
    QApplication app(argc, argv);
    TokenStore::setKeychainEnabledForTests(false);
    AppConfig::instance().load(app.arguments());
    CallService::setEngineOptionsForTests(optionsFromEnvironment());
    CallService &calls = CallService::instance();
    QObject::connect(&calls, &CallService::changed, &app, [&calls] { say(stateLine(calls)); });
    QObject::connect(&WsClient::instance(), &WsClient::stateChanged, &app,
                     [](WsState s) { say(QStringLiteral("ws %1").arg(int(s))); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&calls, &input] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf - 1);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buf[n] = 0;
        for (const QString &raw : QString::fromUtf8(buf).split(QLatin1Char('\n'))) {
            const QStringList cmd = raw.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (cmd.isEmpty()) {
                continue;
            }
            const QString &c = cmd[0];
            if (c == QLatin1String("accept")) {
                startDetached(calls.acceptIncoming());
            } else if (c == QLatin1String("reject")) {
                calls.reject();
            } else if (c == QLatin1String("hangup")) {
                calls.hangup();
            } else if (c == QLatin1String("mute")) {
                startDetached(calls.toggleMute());
            } else if (c == QLatin1String("call") && cmd.size() > 1) {
                startDetached(calls.startOutgoing(cmd[1], QStringLiteral("甲")));
            } else if (c == QLatin1String("stats")) {
                const WebRtcEngine *pc = calls.peerConnectionForTests();
                const WebRtcStats s = pc ? pc->stats() : WebRtcStats{};
                say(QStringLiteral("stats %1 %2 %3")
                        .arg(s.rtpBytesSent)
                        .arg(s.rtpBytesReceived)
                        .arg(pc ? pc->receivedLevelDb() : WebRtcEngine::kSilenceDb));
            } else if (c == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });

    startDetached(
        signIn(qEnvironmentVariable("TOVI_PEER_TOKEN"), qEnvironmentVariable("TOVI_PEER_ID")),
        "[peer] ");
    const int rc = app.exec();
    startDetached(WsClient::instance().disconnect());
    return rc;
}

}  // namespace callpeer

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace callpeer {

// The test's handle on a peer process.
class PeerProcess {
public:
    PeerProcess(const QString &exe, const QUrl &server, const QString &token, const QString &id,
                const QString &turn = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVI_SERVER"), server.toString());
        env.insert(QStringLiteral("TOVI_PEER_TOKEN"), token);
        env.insert(QStringLiteral("TOVI_PEER_ID"), id);
        env.insert(QStringLiteral("TOVI_DATA_HOME"), home_.path());
        env.insert(QStringLiteral("TOVI_AUDIO"), QStringLiteral("test"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!turn.isEmpty()) {
            env.insert(QStringLiteral("TOVI_PEER_TURN"), turn);
        }
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] { read(); });
        QObject::connect(&proc_, &QProcess::readyReadStandardError,
                         [this] { err_ += proc_.readAllStandardError(); });
        proc_.start(exe, {QStringLiteral("--peer")});
    }
    ~PeerProcess() {
        if (proc_.state() != QProcess::NotRunning) {
            command(QStringLiteral("quit"));
            if (!proc_.waitForFinished(5000)) {
                proc_.kill();
                proc_.waitForFinished();
            }
        }
    }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    void command(const QString &line) { proc_.write((line + QLatin1Char('\n')).toUtf8()); }
    bool connected() const { return ws_ == int(WsState::connected); }
    int state() const { return state_; }
    int reason() const { return reason_; }
    int lastSecs() const { return last_; }
    // Asks for the media figures and waits for the answer.
    bool stats(quint64 *sent, quint64 *received, double *levelDb) {
        const int before = statsSeen_;
        command(QStringLiteral("stats"));
        if (!QTest::qWaitFor([&] { return statsSeen_ > before; }, 5000)) {
            return false;
        }
        *sent = sent_;
        *received = received_;
        *levelDb = level_;
        return true;
    }
    QByteArray log() const { return err_; }
    qint64 pid() const { return proc_.processId(); }

private:
    void read() {
        buf_ += proc_.readAllStandardOutput();
        int nl;
        while ((nl = buf_.indexOf('\n')) >= 0) {
            const QList<QByteArray> f = buf_.left(nl).trimmed().split(' ');
            buf_.remove(0, nl + 1);
            if (f.value(0) == "ws") {
                ws_ = f.value(1).toInt();
            } else if (f.value(0) == "state" && f.size() >= 8) {
                state_ = f[1].toInt();
                reason_ = f[3].toInt();
                last_ = f[5].toInt();
            } else if (f.value(0) == "stats" && f.size() >= 4) {
                sent_ = f[1].toULongLong();
                received_ = f[2].toULongLong();
                level_ = f[3].toDouble();
                ++statsSeen_;
            }
        }
    }

    QTemporaryDir home_;
    QProcess proc_;
    QByteArray buf_;
    QByteArray err_;
    int ws_ = -1;
    int state_ = 0;
    int reason_ = -1;
    int last_ = 0;
    quint64 sent_ = 0;
    quint64 received_ = 0;
    double level_ = WebRtcEngine::kSilenceDb;
    int statsSeen_ = 0;
};

}  // namespace callpeer

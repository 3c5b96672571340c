// Voice calls through CallService on the dev server, as a user has them: the
// time from "接听" to `connected`, the CPU of a call in progress, and 100
// set-ups and tear-downs (threads and memory of this process).
//
// This process is the callee; the caller is a second client process (the call
// test in peer mode). ICE is pinned to 127.0.0.1, audio is synthetic.
#include <sys/resource.h>

#include "bench_support.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

#ifdef TOVI_CALL_PEER
#include "dev_server.h"
#include "platform/webrtc_engine.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/call_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "test_call_peer.h"
#include "test_server_client.h"
#include "utils/async.h"
#endif

namespace {

constexpr double kConnectTargetMs = 1000.0;
constexpr double kCpuTargetPercent = 5.0;
constexpr int kConnectRuns = 10;
constexpr int kCpuSeconds = 5;
constexpr int kDefaultCycles = 100;

long statusField(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

#ifndef TOVI_CALL_PEER
int main() {
    std::fprintf(stderr, "built without the call test: nothing to measure\n");
    return 1;
}
#else

namespace {

// One call placed by the peer and answered here; the answer-to-connected time.
bool answerOne(CallService &calls, callpeer::PeerProcess &peer, const QString &myId,
               double *answerMs) {
    peer.command(QStringLiteral("call ") + myId);
    if (!QTest::qWaitFor([&] { return calls.state() == CallState::incomingRinging; }, 5000)) {
        return false;
    }
    QElapsedTimer t;
    t.start();
    startDetached(calls.acceptIncoming());
    if (!QTest::qWaitFor([&] { return calls.state() == CallState::connected; }, 10000)) {
        return false;
    }
    *answerMs = double(t.nsecsElapsed()) / 1e6;
    return true;
}

bool hangUp(CallService &calls, callpeer::PeerProcess &peer) {
    calls.hangup();
    return QTest::qWaitFor(
        [&] { return calls.state() == CallState::idle && peer.state() == int(CallState::idle); },
        5000);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    qputenv("TOVI_AUDIO", "test");
    AppConfig::instance().load({});
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    TokenStore::setKeychainEnabledForTests(false);
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();
    WebRtcEngine::Options loopback;
    loopback.localAddress = QStringLiteral("127.0.0.1");
    CallService::setEngineOptionsForTests(loopback);
    ServerTestUser me(server, QStringLiteral("13400000001"));
    ServerTestUser other(server, QStringLiteral("13400000002"));
    QCoro::waitFor(TokenStore::save(me.token, me.id));
    startDetached(WsClient::instance().connect());
    callpeer::PeerProcess peer(QStringLiteral(TOVI_CALL_PEER), server.baseUrl(), other.token,
                               other.id);
    if (!QTest::qWaitFor(
            [&] { return WsClient::instance().state() == WsState::connected && peer.connected(); },
            15000)) {
        std::fprintf(stderr, "signalling did not come up\n%s\n", peer.log().constData());
        return 1;
    }
    CallService calls(CallService::Hooks{});

    // 0. The same client with no call, for what the call itself adds.
    double idlePct = 0;
    {
        QTest::qWait(500);
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bench::runEventLoopFor(kCpuSeconds * 1000);
        idlePct = 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
    }

    // 1. "接听" to connected.
    QList<double> times;
    for (int i = 0; i < kConnectRuns; ++i) {
        double ms = 0;
        if (!answerOne(calls, peer, me.id, &ms) || !hangUp(calls, peer)) {
            std::fprintf(stderr, "call %d did not connect\n%s\n", i, peer.log().constData());
            return 1;
        }
        times.append(ms);
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    std::printf(
        "接听 -> connected through CallService (loopback, %d calls): median %.1f ms, "
        "max %.1f ms; target %.0f ms, ratio %.2f\n",
        int(times.size()), median, times.last(), kConnectTargetMs, median / kConnectTargetMs);

    // 2. CPU of this client during one call.
    {
        double ms = 0;
        if (!answerOne(calls, peer, me.id, &ms)) {
            return 1;
        }
        QTest::qWait(500);  // past the handshake
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bench::runEventLoopFor(kCpuSeconds * 1000);
        const double secs = double(wall.elapsed()) / 1000.0;
        const double pct = 100.0 * (cpuSeconds() - cpu0) / secs;
        const WebRtcStats s = calls.peerConnectionForTests()->stats();
        std::printf(
            "CPU of one call over %.1f s: %.2f %% of one core (the client idle: %.2f %%); "
            "target %.1f %%, ratio %.2f; %llu RTP bytes received\n",
            secs, pct, idlePct, kCpuTargetPercent, pct / kCpuTargetPercent,
            static_cast<unsigned long long>(s.rtpBytesReceived));
        if (!hangUp(calls, peer)) {
            return 1;
        }
    }

    // 3. Set-ups and tear-downs (TOVI_BENCH_CYCLES to run longer).
    const int cycles = qEnvironmentVariableIntValue("TOVI_BENCH_CYCLES") > 0
                           ? qEnvironmentVariableIntValue("TOVI_BENCH_CYCLES")
                           : kDefaultCycles;
    QTest::qWait(300);
    const long threads0 = statusField("Threads:");
    const long rss0 = statusField("VmRSS:");
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < cycles; ++i) {
        double ms = 0;
        if (!answerOne(calls, peer, me.id, &ms) || !hangUp(calls, peer)) {
            std::fprintf(stderr, "cycle %d failed\n", i);
            return 1;
        }
    }
    const double cycleMs = double(total.elapsed()) / cycles;
    QTest::qWait(500);
    const long threads1 = statusField("Threads:");
    const long rss1 = statusField("VmRSS:");
    std::printf(
        "%d set-ups/tear-downs through CallService: %.1f ms each; threads %ld -> %ld; "
        "RSS %ld -> %ld kB (%+ld kB, %+.1f kB per call)\n",
        cycles, cycleMs, threads0, threads1, rss0, rss1, rss1 - rss0, double(rss1 - rss0) / cycles);
    startDetached(WsClient::instance().disconnect());
    return 0;
}
#endif

// Voice call engine on loopback: answer-to-connected time, CPU of a call in
// progress, and repeated set-up/tear-down (threads and memory).
//
// Both ends run in this process, ICE pinned to 127.0.0.1, synthetic audio.
#include <sys/resource.h>

#include "bench_support.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/webrtc_engine.h"
#include "services/app_config.h"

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
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Call {
    std::unique_ptr<WebRtcEngine> a = std::make_unique<WebRtcEngine>();
    std::unique_ptr<WebRtcEngine> b = std::make_unique<WebRtcEngine>();
    QList<WebRtcIceCandidate> toA, toB;
    bool aReady = false, bReady = false;
    double answerToConnectedMs = -1;

    bool connected() const {
        return a->connectionState() == QLatin1String("connected") &&
               b->connectionState() == QLatin1String("connected");
    }

    // The callee side is timed from the moment it starts its answer, which is
    // what the user waits for after pressing the answer button.
    bool run() {
        WebRtcEngine::Options o;
        o.localAddress = QStringLiteral("127.0.0.1");
        o.microphone = WebRtcEngine::Microphone::TestTone;
        if (!b->createPeerConnection(o) || !a->createPeerConnection(o)) {
            return false;
        }
        QObject::connect(a.get(), &WebRtcEngine::localCandidate, a.get(),
                         [this](auto c) { bReady ? void(b->addIceCandidate(c)) : toB.append(c); });
        QObject::connect(b.get(), &WebRtcEngine::localCandidate, b.get(),
                         [this](auto c) { aReady ? void(a->addIceCandidate(c)) : toA.append(c); });
        const auto offer = QCoro::waitFor(a->createOffer());
        if (!offer || !QCoro::waitFor(a->setLocalDescription(*offer)) ||
            !QCoro::waitFor(b->setRemoteDescription(*offer))) {
            return false;
        }
        bReady = true;
        for (const auto &c : std::exchange(toB, {})) {
            b->addIceCandidate(c);
        }
        QElapsedTimer t;
        t.start();
        const auto answer = QCoro::waitFor(b->createAnswer());
        if (!answer || !QCoro::waitFor(b->setLocalDescription(*answer)) ||
            !QCoro::waitFor(a->setRemoteDescription(*answer))) {
            return false;
        }
        aReady = true;
        for (const auto &c : std::exchange(toA, {})) {
            a->addIceCandidate(c);
        }
        if (!QTest::qWaitFor([this] { return connected(); }, 10000)) {
            return false;
        }
        answerToConnectedMs = double(t.nsecsElapsed()) / 1e6;
        return true;
    }
};

}  // namespace

int main(int argc, char **argv) {
    qputenv("TOVI_AUDIO", "test");
    QCoreApplication app(argc, argv);
    AppConfig::instance().load(app.arguments());
    QString why;
    if (!WebRtcEngine::initialise(&why)) {
        std::fprintf(stderr, "GStreamer unusable: %s\n", qPrintable(why));
        return 1;
    }

    // 1. Answer to connected.
    QList<double> times;
    for (int i = 0; i < kConnectRuns + 1; ++i) {
        Call call;
        if (!call.run()) {
            std::fprintf(stderr, "call %d did not connect\n", i);
            return 1;
        }
        if (i > 0) {  // the first call also loads the plugins
            times.append(call.answerToConnectedMs);
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    std::printf(
        "answer -> connected (loopback, %d calls): median %.1f ms, max %.1f ms; "
        "target %.0f ms, ratio %.2f\n",
        int(times.size()), median, times.last(), kConnectTargetMs, median / kConnectTargetMs);

    // 2. CPU of one call in progress.
    {
        Call call;
        if (!call.run()) {
            return 1;
        }
        QTest::qWait(500);  // past the handshake
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bench::runEventLoopFor(kCpuSeconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        const double secs = double(wall.elapsed()) / 1000.0;
        const double both = 100.0 * cpu / secs;
        const WebRtcStats s = call.b->stats();
        std::printf(
            "CPU over %.1f s: %.2f %% of one core for both ends, %.2f %% per end; "
            "target %.1f %%, ratio %.2f (per end); %llu RTP bytes received\n",
            secs, both, both / 2, kCpuTargetPercent, both / 2 / kCpuTargetPercent,
            static_cast<unsigned long long>(s.rtpBytesReceived));
    }

    // 3. Set-up and tear-down (TOVI_BENCH_CYCLES to run longer).
    const int kCycles = qEnvironmentVariableIntValue("TOVI_BENCH_CYCLES") > 0
                            ? qEnvironmentVariableIntValue("TOVI_BENCH_CYCLES")
                            : kDefaultCycles;
    QTest::qWait(300);
    const long threads0 = statusField("Threads:");
    const long rss0 = statusField("VmRSS:");
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kCycles; ++i) {
        Call call;
        if (!call.run()) {
            std::fprintf(stderr, "cycle %d did not connect\n", i);
            return 1;
        }
    }
    const double cycleMs = double(total.elapsed()) / kCycles;
    QTest::qWait(300);
    const long threads1 = statusField("Threads:");
    const long rss1 = statusField("VmRSS:");
    std::printf(
        "%d set-ups/tear-downs: %.1f ms each; threads %ld -> %ld; RSS %ld -> %ld kB "
        "(%+ld kB, %+.1f kB per call)\n",
        kCycles, cycleMs, threads0, threads1, rss0, rss1, rss1 - rss0,
        double(rss1 - rss0) / kCycles);
    return 0;
}

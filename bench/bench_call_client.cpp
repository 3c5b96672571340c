// The CPU of a voice call in progress for the whole client: the application
// root with its window, the shell and its conversation list, the socket, and
// the call screen that opens when the call is answered; signed in on the dev
// server, called by a second client process (the call test in peer mode).
// ICE is pinned to 127.0.0.1, audio is synthetic. Figures: the client idle on
// the shell, then during the call (budget 5 % of one core), over 5 s each.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; frames are painted
// into the window's backing store either way.
#include <sys/resource.h>

#include "bench_support.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef TOVI_CALL_PEER
#include "app.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/gui/main_window.h"
#include "platform/preferences.h"
#include "platform/webrtc_engine.h"
#include "router.h"
#include "services/api_client.h"
#include "services/call_service.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "test_call_peer.h"
#include "test_server_client.h"
#include "widgets/call_overlay.h"
#endif

namespace {

constexpr double kCpuTargetPercent = 5.0;
constexpr int kCpuSeconds = 5;
constexpr int kRounds = 3;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This process's CPU over kCpuSeconds, in % of one core.
double cpuPercent() {
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::runEventLoopFor(kCpuSeconds * 1000);
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
}

}  // namespace

#ifndef TOVI_CALL_PEER
int main() {
    std::fprintf(stderr, "built without the call test: nothing to measure\n");
    return 1;
}
#else

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("TOVI_AUDIO", "test");
    QTemporaryDir home;
    qputenv("TOVI_DATA_HOME", home.path().toUtf8());
    QApplication qapp(argc, argv);
    ToviApp::prepareApplication(qapp);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    LocalDB::instance().setDirectoryForTests(home.path());
    WebRtcEngine::Options loopback;
    loopback.localAddress = QStringLiteral("127.0.0.1");
    CallService::setEngineOptionsForTests(loopback);

    ServerTestUser other(server, QStringLiteral("13600000002"));
    ToviApp app;
    app.start({QStringLiteral("tovi"), QStringLiteral("--server"), server.baseUrl().toString()});
    Router *router = app.router();
    if (!QTest::qWaitFor([&] { return router->currentLocation() == QLatin1String("/login"); },
                         10000)) {
        std::fprintf(stderr, "no sign-in screen\n");
        return 1;
    }
    QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13600000001"), DevServer::smsCode()));
    if (!QTest::qWaitFor([&] { return router->currentLocation() == QLatin1String("/onboarding"); },
                         5000)) {
        std::fprintf(stderr, "a new account should be asked for its profile first\n");
        return 1;
    }
    QCoro::waitFor(app.auth()->completeOnboarding());
    const QString myId = TokenStore::userId().value_or(QString());
    callpeer::PeerProcess peer(QStringLiteral(TOVI_CALL_PEER), server.baseUrl(), other.token,
                               other.id);
    if (!QTest::qWaitFor(
            [&] {
                return router->currentLocation() == QLatin1String("/home") &&
                       WsClient::instance().state() == WsState::connected && peer.connected();
            },
            15000)) {
        std::fprintf(stderr, "the shell or signalling did not come up\n%s\n",
                     peer.log().constData());
        return 1;
    }
    auto *overlay = qobject_cast<CallOverlay *>(app.window()->centralWidget());
    CallService &calls = CallService::instance();

    QTest::qWait(1000);  // the shell's first loads are done
    const double idle = cpuPercent();
    std::vector<double> inCall;
    for (int round = 0; round < kRounds; ++round) {
        peer.command(QStringLiteral("call ") + myId);
        if (!QTest::qWaitFor([&] { return overlay && overlay->incomingLayer(); }, 5000)) {
            std::fprintf(stderr, "no incoming call\n%s\n", peer.log().constData());
            return 1;
        }
        auto *accept =
            overlay->incomingLayer()->findChild<QPushButton *>(QStringLiteral("callAccept"));
        if (!accept) {
            return 1;
        }
        QTest::mouseClick(accept, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [&] {
                    return calls.state() == CallState::connected &&
                           router->currentLocation() == QLatin1String("/call/active");
                },
                10000)) {
            std::fprintf(stderr, "the call did not connect\n%s\n", peer.log().constData());
            return 1;
        }
        QTest::qWait(500);  // past the handshake
        inCall.push_back(cpuPercent());
        calls.hangup();
        if (!QTest::qWaitFor(
                [&] {
                    return calls.state() == CallState::idle &&
                           peer.state() == int(CallState::idle) &&
                           router->currentLocation() == QLatin1String("/home");
                },
                5000)) {
            return 1;
        }
        QTest::qWait(500);
    }
    std::sort(inCall.begin(), inCall.end());
    const double median = inCall[inCall.size() / 2];
    std::printf("the whole client idle on the shell: %.2f %% of one core over %d s\n", idle,
                kCpuSeconds);
    std::printf(
        "the whole client in a call (call screen shown), median of %d x %d s: %.2f %% of one "
        "core (min %.2f, max %.2f); target %.1f %%, ratio %.2f\n",
        kRounds, kCpuSeconds, median, inCall.front(), inCall.back(), kCpuTargetPercent,
        median / kCpuTargetPercent);
    QCoro::waitFor(app.auth()->logout());
    QCoro::waitFor(WsClient::instance().disconnect());
    CallService::setEngineOptionsForTests(std::nullopt);
    return 0;
}
#endif

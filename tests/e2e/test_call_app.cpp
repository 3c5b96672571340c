// The root's call hooks in this process: the overlay over every screen and
// the call screen opened when an incoming call is accepted.

#include <qcoro/qcorotask.h>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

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
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "utils/async.h"
#include "widgets/call_overlay.h"

namespace {

// A frame as the server would deliver it.
void deliver(const QString &type, const QJsonObject &data) {
    WsClient::instance().injectFrameForTests(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", type}, {"data", data}}).toJson(QJsonDocument::Compact)));
}

}  // namespace

class TestCallApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void acceptedCallOpensTheCallScreenOnce() {
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QTemporaryDir home;
        qputenv("TOVI_DATA_HOME", home.path().toUtf8());
        qputenv("TOVI_AUDIO", "test");
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        LocalDB::instance().setDirectoryForTests(home.path());
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = std::chrono::milliseconds(1);
        }
        WebRtcEngine::Options loopback;
        loopback.localAddress = QStringLiteral("127.0.0.1");
        CallService::setEngineOptionsForTests(loopback);

        ToviApp app;
        app.start(
            {QStringLiteral("tovi"), QStringLiteral("--server"), server.baseUrl().toString()});
        ApiClient::instance().resetForTests();
        Router *router = app.router();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
        QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13500000001"), DevServer::smsCode()));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
        QCoro::waitFor(app.auth()->completeOnboarding());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        auto *overlay = qobject_cast<CallOverlay *>(app.window()->centralWidget());
        QVERIFY(overlay);
        CallService &calls = CallService::instance();

        // Ringing covers the shell; answering opens the call screen.
        deliver(QStringLiteral("call_invite"), {{"from", "77"}, {"name", "乙"}});
        QCOMPARE(calls.state(), CallState::incomingRinging);
        QVERIFY(overlay->incomingLayer());
        QCOMPARE(router->currentLocation(), QStringLiteral("/home"));
        QTest::mouseClick(
            overlay->incomingLayer()->findChild<QPushButton *>(QStringLiteral("callAccept")),
            Qt::LeftButton);
        QTRY_COMPARE(calls.state(), CallState::connecting);
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/call/active"));
        QCOMPARE(router->depth(), 2);
        calls.hangup();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        QTRY_COMPARE(calls.state(), CallState::idle);

        // A call placed here already has its screen: accepted, nothing more opens.
        startDetached(router->push(QStringLiteral("/call/77?name=%E4%B9%99")));
        QTRY_COMPARE(calls.state(), CallState::outgoingRinging);
        deliver(QStringLiteral("call_accept"), {{"from", "77"}});
        QTRY_COMPARE(calls.state(), CallState::connecting);
        QTest::qWait(50);
        QCOMPARE(router->depth(), 2);
        QCOMPARE(router->currentLocation(), QStringLiteral("/call/77?name=%E4%B9%99"));
        calls.hangup();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        QTRY_COMPARE(calls.state(), CallState::idle);

        QCoro::waitFor(app.auth()->logout());
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        PushService::instance().resetForTests();
        CallService::setEngineOptionsForTests(std::nullopt);
    }
};

QTEST_MAIN(TestCallApp)
#include "test_call_app.moc"

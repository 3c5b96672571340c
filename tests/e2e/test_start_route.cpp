// `tovi --route PATH`: which paths are taken, and the screen opening over the
// shell once the user has signed in.

#include <qcoro/qcorotask.h>
#include <QTemporaryDir>
#include <QtTest>

#include "app.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"

class TestStartRoute : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accepted_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("settings") << "/settings/general" << true;
        QTest::newRow("chat with query") << "/chat/p2p:2?name=%E4%B9%99" << true;
        QTest::newRow("user card") << "/user/7/card" << true;
        QTest::newRow("unknown path") << "/nowhere" << false;
        QTest::newRow("missing id") << "/chat/" << false;
        QTest::newRow("guard's own: home") << "/home" << false;
        QTest::newRow("guard's own: login") << "/login" << false;
        QTest::newRow("start location") << "/" << false;
        QTest::newRow("no leading slash") << "settings/general" << false;
        QTest::newRow("host-relative") << "//evil.example/settings/general" << false;
        QTest::newRow("a URL") << "https://evil.example/home" << false;
        QTest::newRow("empty") << "" << false;
    }
    void accepted() {
        QFETCH(QString, route);
        QFETCH(bool, accepted);
        QCOMPARE(ToviApp::startRouteAccepted(route), accepted);
    }

    void commandLineForms() {
        AppConfig &config = AppConfig::instance();
        config.load({"tovi", "--route", "/me/edit"});
        QCOMPARE(config.startRoute(), QStringLiteral("/me/edit"));
        config.load({"tovi", "--route=/settings/debug", "--server", "http://127.0.0.1:9"});
        QCOMPARE(config.startRoute(), QStringLiteral("/settings/debug"));
        // A new copy started from the tray does not reopen it.
        QVERIFY(!config.commandLineSettings().contains(QStringLiteral("--route")));
        config.load({"tovi"});
        QVERIFY(config.startRoute().isEmpty());
    }

    void opensOverTheShellAfterSignIn() {
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QTemporaryDir home;
        qputenv("TOVI_DATA_HOME", home.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        LocalDB::instance().setDirectoryForTests(home.path());

        ToviApp app;
        app.start(
            {"tovi", "--server", server.baseUrl().toString(), "--route", "/settings/general"});
        ApiClient::instance().resetForTests();
        Router *router = app.router();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
        QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13500000002"), DevServer::smsCode()));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
        QCoro::waitFor(app.auth()->completeOnboarding());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/settings/general"));
        QCOMPARE(router->depth(), 2);
        // Once only: back on the shell it stays there.
        router->pop();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        QTest::qWait(50);
        QCOMPARE(router->depth(), 1);

        QCoro::waitFor(app.auth()->logout());
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        PushService::instance().resetForTests();
        AppConfig::instance().resetForTests();
    }
};

QTEST_MAIN(TestStartRoute)
#include "test_start_route.moc"

#include "pages/session_pages.h"
#include "pages/splash_page.h"
#include "platform/app_paths.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"

#include <qcoro/qcorotask.h>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

// The splash screen's own timer is the fallback for a guard that has not
// moved on by itself; these tests leave the guard idle on purpose.
class TestSplashPage : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        AppPaths::resetForTests();
        TokenStore::setKeychainEnabledForTests(false);
        SplashPage::timings().fallbackMs = 300;
        // No server answers: a saved session starts offline, at once.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        AppConfig::instance().setServerUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        ApiClient::instance().resetForTests();
        ApiClient::timings().retryBaseMs = 1;
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
        QCoro::waitFor(PushService::instance().init());
    }

    void cleanupTestCase() { QCoro::waitFor(WsClient::instance().disconnect()); }

    void fallback_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("location");
        QTest::newRow("check still running stays") << true << false << QStringLiteral("/splash");
        QTest::newRow("signed out") << false << false << QStringLiteral("/login");
        QTest::newRow("signed in") << false << true << QStringLiteral("/home");
    }

    void fallback() {
        QFETCH(bool, loading);
        QFETCH(bool, token);
        QFETCH(QString, location);
        if (token) {
            QCoro::waitFor(TokenStore::save(QStringLiteral("tok")));
        } else {
            QCoro::waitFor(TokenStore::clear());
        }
        AuthState auth;
        bool guardLoading = true;  // the guard only shows the splash screen first
        Router router;
        router.setGuardSource([&guardLoading, &auth] {
            return GuardInput{guardLoading, auth.isLoggedIn(), false};
        });
        registerSessionPages(router, auth);
        router.registerPage(QStringLiteral("/home"),
                            [](const RouteMatch &, Router &) { return new QWidget; });
        router.go(QStringLiteral("/splash"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/splash"));
        QVERIFY(qobject_cast<SplashPage *>(router.currentPage()));
        guardLoading = false;
        if (!loading) {
            // The start-up check ends without anyone re-running the guard.
            QCoro::waitFor(auth.bootstrap());
            if (token) {
                QVERIFY(auth.isLoggedIn());
            }
        }
        QTest::qWait(2 * SplashPage::timings().fallbackMs);
        QCOMPARE(router.currentLocation(), location);
    }
};

QTEST_MAIN(TestSplashPage)
#include "test_splash_page.moc"

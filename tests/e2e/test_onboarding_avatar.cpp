#include "dev_server.h"
#include "pages/onboarding_page.h"
#include "pages/session_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/user_service.h"
#include "services/ws_client.h"
#include "state/auth_state.h"

#include <qcoro/qcorotask.h>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

// A new account picks a picture during onboarding: the real server keeps it
// as the account's avatar and the session shows it.
class TestOnboardingAvatar : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<DevServer> server;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        LocalDB::instance().setDirectoryForTests(dataHome.path());
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        quiet.closeWait = 50ms;
        WsClient::instance().setTimingsForTests(quiet);
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
        server = std::make_unique<DevServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        AppConfig::instance().setServerUrl(server->baseUrl());
        ApiClient::instance().resetForTests();
    }

    void cleanupTestCase() {
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        PushService::instance().resetForTests();
        server.reset();
    }

    void pickedPictureBecomesTheAvatar_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QStringLiteral("face.png") << QByteArray("png");
        QTest::newRow("jpeg") << QStringLiteral("face.jpg") << QByteArray("jpeg");
    }

    void pickedPictureBecomesTheAvatar() {
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        static int serial = 0;
        AuthState auth;
        Router router;
        router.setGuardSource([&auth] {
            return GuardInput{auth.loading(), auth.isLoggedIn(), auth.needsOnboarding()};
        });
        connect(&auth, &AuthState::changed, &router, &Router::reevaluate);
        registerSessionPages(router, auth);
        router.registerPage(QStringLiteral("/home"),
                            [](const RouteMatch &, Router &) { return new QWidget; });
        QCoro::waitFor(auth.bootstrap());
        const QString phone = QStringLiteral("1370000%1").arg(++serial, 4, 10, QLatin1Char('0'));
        QCoro::waitFor(auth.loginSms(phone, DevServer::smsCode()));
        router.go(QStringLiteral("/home"));
        router.view()->resize(800, 600);
        router.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router.view()));
        QCOMPARE(router.currentLocation(), QStringLiteral("/onboarding"));
        auto *page = qobject_cast<OnboardingPage *>(router.currentPage());
        QVERIFY(page);

        const QString picture = dataHome.filePath(file);
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(QColor(200, 40, 40));
        QVERIFY(img.save(picture, format.constData()));
        // The program's own file dialog, chosen in as a user would.
        OnboardingPage::setImagePicker({});
        auto *avatar =
            router.view()->findChild<OnboardingAvatarButton *>(QStringLiteral("onboardingAvatar"));
        QTest::mouseClick(avatar, Qt::LeftButton);
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = router.view()->findChild<QFileDialog *>()));
        QTRY_VERIFY(dialog->isVisible());
        dialog->selectFile(picture);
        static_cast<QDialog *>(dialog.data())->accept();  // what 打开 does
        QTRY_VERIFY(page->avatarPath().has_value());
        QVERIFY(avatar->hasPicture());

        auto *nickname =
            router.view()->findChild<QLineEdit *>(QStringLiteral("onboardingNickname"));
        QTest::keyClicks(nickname, QStringLiteral("Lin"));
        QTest::mouseClick(
            router.view()->findChild<QPushButton *>(QStringLiteral("onboardingSubmit")),
            Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(router.currentLocation(), QStringLiteral("/home"), 10'000);
        OnboardingPage::setImagePicker({});

        // The server's profile, read afresh, has the picture.
        const std::optional<UserRecord> me = QCoro::waitFor(UserService::me());
        QVERIFY(me);
        const QString url = me->avatarUrl();
        QVERIFY2(url.startsWith(QStringLiteral("/uploads/avatar/")), qPrintable(url));
        QCOMPARE(auth.avatarUrl(), std::optional<QString>(url));
        QCoro::waitFor(WsClient::instance().disconnect());
    }
};

QTEST_MAIN(TestOnboardingAvatar)
#include "test_onboarding_avatar.moc"

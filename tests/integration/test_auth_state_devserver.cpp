#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Outcome {
    qint64 code = 0;
    QString msg;
};

// Caught inside the coroutine: an exception escaping into QCoro::waitFor
// would leave its loop running.
QCoro::Task<Outcome> capture(QCoro::Task<> task) {
    Outcome out;
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        out.code = e.code();
        out.msg = e.msg();
    }
    co_return out;
}

Outcome run(QCoro::Task<> task) {
    return QCoro::waitFor(capture(std::move(task)));
}

QCoro::Task<> patchNickname(QString nickname) {
    QString path = QStringLiteral("/user/me");
    QJsonValue body(QJsonObject{{QStringLiteral("nickname"), nickname}});
    co_await ApiClient::instance().patch(std::move(path), std::move(body));
}

QCoro::Task<> patchProfile(QString nickname, QString avatarUrl) {
    QString path = QStringLiteral("/user/me");
    QJsonValue body(QJsonObject{{QStringLiteral("nickname"), nickname},
                                {QStringLiteral("avatar_url"), avatarUrl}});
    co_await ApiClient::instance().patch(std::move(path), std::move(body));
}

}  // namespace

// The session against the real development server: sign-up, restarts,
// sign-out, expiry and ban as the server itself decides them.
class TestAuthStateDevServer : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<DevServer> server;
    int phoneSerial = 0;

    QString newPhone() {
        return QStringLiteral("1390000%1").arg(++phoneSerial, 4, 10, QLatin1Char('0'));
    }

    // A new process: nothing in memory, everything on disk.
    static void restart() {
        TokenStore::resetMemoryForTests();
        Preferences::reopen();
    }

    static bool storedKey(const QString &key) {
        Preferences::reopen();
        return Preferences::store().contains(key);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        AppPaths::resetForTests();
        TokenStore::setKeychainEnabledForTests(false);
        LocalDB::instance().setDirectoryForTests(dataHome.path());
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        quiet.closeWait = 200ms;
        WsClient::instance().setTimingsForTests(quiet);
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
        server = std::make_unique<DevServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        AppConfig::instance().setServerUrl(server->baseUrl());
        ApiClient::instance().resetForTests();
    }

    void init() {
        QCoro::waitFor(TokenStore::clear());
        Preferences::store().clear();
        Preferences::flush();
        PushService::instance().resetForTests();
    }

    void cleanup() {
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
    }

    void cleanupTestCase() { server.reset(); }

    void newUserStaysInOnboardingUntilDone() {
        const QString phone = newPhone();
        {
            AuthState auth;
            QCOMPARE(run(auth.bootstrap()).code, 0);
            QVERIFY(!auth.isLoggedIn());
            QCOMPARE(run(auth.loginSms(phone, DevServer::smsCode())).code, 0);
            QVERIFY(auth.isLoggedIn());
            QVERIFY(auth.needsOnboarding());
            QVERIFY(auth.id().has_value());
            QVERIFY(storedKey(QStringLiteral("pending_onboarding_") + *auth.id()));
        }

        restart();
        AuthState again;
        QCOMPARE(run(again.bootstrap()).code, 0);
        QVERIFY(again.isLoggedIn());
        QVERIFY(again.needsOnboarding());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);

        QCOMPARE(run(patchNickname(QStringLiteral("新朋友"))).code, 0);
        QCOMPARE(run(again.refreshMe()).code, 0);
        QCOMPARE(again.nickname(), std::optional<QString>(QStringLiteral("新朋友")));
        QCOMPARE(run(again.completeOnboarding()).code, 0);

        restart();
        AuthState third;
        QCOMPARE(run(third.bootstrap()).code, 0);
        QVERIFY(third.isLoggedIn());
        QVERIFY(!third.needsOnboarding());

        // The same number signs in again as a known user.
        QCOMPARE(run(third.logout()).code, 0);
        QCOMPARE(run(third.loginSms(phone, DevServer::smsCode())).code, 0);
        QVERIFY(!third.needsOnboarding());
    }

    // The rail of an offline start shows who is signed in, not a placeholder.
    void offlineStartKeepsTheLastProfile() {
        const QString avatar = QStringLiteral("/uploads/avatar/202601/face.png");
        {
            AuthState auth;
            QCOMPARE(run(auth.loginSms(newPhone(), DevServer::smsCode())).code, 0);
            QCOMPARE(run(patchProfile(QStringLiteral("林小溪"), avatar)).code, 0);
            QCOMPARE(run(auth.refreshMe()).code, 0);
            QCOMPARE(run(auth.completeOnboarding()).code, 0);
        }
        const QString userId = *TokenStore::userId();
        QCoro::waitFor(WsClient::instance().disconnect());

        restart();
        server->stop();
        AuthState offline;
        run(offline.bootstrap());
        const bool restarted = server->restart();
        QVERIFY(offline.isLoggedIn());
        QCOMPARE(offline.nickname(), std::optional<QString>(QStringLiteral("林小溪")));
        QCOMPARE(offline.avatarUrl(), std::optional<QString>(avatar));
        QCOMPARE(offline.id(), std::optional<QString>(userId));
        QVERIFY(restarted);
    }

    void wrongCodeIsTheServersMessage() {
        AuthState auth;
        const Outcome o = run(auth.loginSms(newPhone(), QStringLiteral("000001")));
        QCOMPARE(o.code, 4001);
        QCOMPARE(o.msg, QStringLiteral("验证码错误或已过期"));
        QVERIFY(!auth.isLoggedIn());
    }

    void signOutEndsTheServersSession() {
        AuthState auth;
        QCOMPARE(run(auth.loginSms(newPhone(), DevServer::smsCode())).code, 0);
        const QString token = *TokenStore::token();
        QCOMPARE(run(auth.logout()).code, 0);
        QVERIFY(!auth.isLoggedIn());
        QCOMPARE(WsClient::instance().state(), WsState::idle);

        // The old token no longer opens a session: a start with it ends signed out.
        QCoro::waitFor(TokenStore::save(token, QStringLiteral("1")));
        restart();
        AuthState again;
        QCOMPARE(run(again.bootstrap()).code, 0);
        QVERIFY(!again.isLoggedIn());
        for (const char *key :
             {"jwt_token", "jwt_user_id", "jwt_xid", "jwt_nickname", "jwt_avatar_url"}) {
            QVERIFY2(!storedKey(QString::fromLatin1(key)), key);
        }
    }

    // Before any test moves the server clock.
    void xidChangeOnceAYear() {
        AuthState auth;
        QCOMPARE(run(auth.loginSms(newPhone(), DevServer::smsCode())).code, 0);
        QVERIFY(auth.canChangeXid());
        const QString wanted =
            QStringLiteral("tv%1").arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
        QCOMPARE(run(auth.changeXid(wanted)).code, 0);
        QCOMPARE(auth.xid(), std::optional<QString>(wanted));
        QVERIFY(!auth.canChangeXid());
        const int left = auth.xidChangeDaysLeft().value_or(-1);
        QVERIFY2(left == 364 || left == 365, qPrintable(QString::number(left)));
        const Outcome second = run(auth.changeXid(wanted + QStringLiteral("b")));
        QCOMPARE(second.code, 4033);
        QCOMPARE(auth.xid(), std::optional<QString>(wanted));
    }

    void expiredTokenEndsTheSessionAtStart() {
        AuthState auth;
        QCOMPARE(run(auth.loginSms(newPhone(), DevServer::smsCode())).code, 0);
        QCOMPARE(run(auth.completeOnboarding()).code, 0);
        QVERIFY(server->advanceClock(31LL * 24 * 3600 * 1000));
        restart();
        AuthState again;
        QCOMPARE(run(again.bootstrap()).code, 0);
        QVERIFY(!again.isLoggedIn());
        QVERIFY(!storedKey(QStringLiteral("jwt_token")));
    }

    void banReturnsToSignIn() {
        AuthState auth;
        QCOMPARE(run(auth.loginSms(newPhone(), DevServer::smsCode())).code, 0);
        QVERIFY(server->banUser(*auth.id()));
        QSignalSpy notice(&auth, &AuthState::bannedNotice);
        QCOMPARE(run(auth.refreshMe()).code, 4031);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice.at(0).at(0).toString(), QStringLiteral("账号已被封禁"));
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!auth.id().has_value());
    }
};

QTEST_GUILESS_MAIN(TestAuthStateDevServer)
#include "test_auth_state_devserver.moc"

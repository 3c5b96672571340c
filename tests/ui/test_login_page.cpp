#include "pages/login_page.h"
#include "pages/session_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/notice.h"

#include <qcoro/qcorotask.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

namespace {

constexpr int kShortTickMs = 10;

QByteArray ok(const QJsonValue &data) {
    QJsonObject envelope{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs a task to its end, failure or not (an exception escaping into
// QCoro::waitFor would leave its loop running).
QCoro::Task<> capture(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
    }
}

}  // namespace

class TestLoginPage : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<ScriptedHttpServer> server;
    QMap<QByteArray, Reply> routes;
    std::unique_ptr<AuthState> auth;
    std::unique_ptr<Router> router;

    int count(const QByteArray &path) const {
        int n = 0;
        for (const auto &r : server->requests()) {
            n += r.path() == "/api/v1" + path ? 1 : 0;
        }
        return n;
    }

    QJsonObject lastBody(const QByteArray &path) const {
        QJsonObject out;
        for (const auto &r : server->requests()) {
            if (r.path() == "/api/v1" + path) {
                out = QJsonDocument::fromJson(r.body).object();
            }
        }
        return out;
    }

    LoginPage *page() const { return qobject_cast<LoginPage *>(router->currentPage()); }
    template <typename T>
    T *find(const char *name) const {
        T *w = router->view()->findChild<T *>(QString::fromLatin1(name));
        if (!w) {
            qWarning("no widget %s", name);
        }
        return w;
    }
    QString errorText() const {
        auto *l = find<QLabel>("loginError");
        return l && l->isVisible() ? l->text() : QString();
    }

    // Types a number and asks for a code.
    void requestCode(const QString &phone) {
        auto *edit = find<QLineEdit>("loginPhone");
        edit->clear();
        QTest::keyClicks(edit, phone);
        QTest::mouseClick(find<QPushButton>("loginSendCode"), Qt::LeftButton);
    }

    void sendCodeAccepted() {
        requestCode(QStringLiteral("13800138000"));
        QTRY_VERIFY(page()->codeSent());
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        quiet.closeWait = 50ms;
        WsClient::instance().setTimingsForTests(quiet);
        LoginPage::timings().countdownTickMs = kShortTickMs;
        ApiClient::timings().retryBaseMs = 5;
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
    }

    void init() {
        routes.clear();
        routes["/auth/send-sms"] = Reply::json(200, ok(QJsonValue()));
        routes["/settings"] = Reply::json(200, ok(QJsonObject()));
        server = std::make_unique<ScriptedHttpServer>([this](const ScriptedHttpServer::Request &r) {
            return routes.value(r.path().mid(7),
                                Reply::json(404, "{\"code\":404,\"msg\":\"not found\"}"));
        });
        QVERIFY(server->listen());
        AppConfig::instance().resetForTests();
        AppConfig::instance().setServerUrl(QUrl(server->baseUrl()));
        ApiClient::instance().resetForTests();
        QCoro::waitFor(TokenStore::clear());
        PushService::instance().resetForTests();
        // Settled now, so that no request of it is in flight when a test ends.
        QCoro::waitFor(PushService::instance().init());

        auth = std::make_unique<AuthState>();
        router = std::make_unique<Router>();
        AuthState *a = auth.get();
        router->setGuardSource([a] {
            return GuardInput{a->loading(), a->isLoggedIn(), a->needsOnboarding()};
        });
        connect(auth.get(), &AuthState::changed, router.get(), &Router::reevaluate);
        registerSessionPages(*router, *auth);
        router->registerPage(QStringLiteral("/home"), [](const RouteMatch &, Router &) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("homeStub"));
            return w;
        });
        QCoro::waitFor(auth->bootstrap());  // no saved token: no request
        router->go(QStringLiteral("/login"));
        router->view()->resize(800, 600);
        router->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router->view()));
        QVERIFY(page());
    }

    void cleanup() {
        router.reset();
        auth.reset();
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
    }

    void phoneNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("second digit 2") << QStringLiteral("12800138000") << false;
        QTest::newRow("ten digits") << QStringLiteral("1380013800") << false;
        QTest::newRow("starts with 0") << QStringLiteral("01380013800") << false;
        QTest::newRow("138") << QStringLiteral("13800138000") << true;
        QTest::newRow("199") << QStringLiteral("19912345678") << true;
        // The twelfth digit cannot be typed.
        QTest::newRow("twelve typed") << QStringLiteral("138001380001") << true;
    }

    void phoneNumbers() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        requestCode(typed);
        if (accepted) {
            QTRY_VERIFY(page()->codeSent());
            QCOMPARE(count("/auth/send-sms"), 1);
            const QJsonObject sent = lastBody("/auth/send-sms");
            QCOMPARE(sent.value(QStringLiteral("phone")).toString(), typed.left(11));
            QCOMPARE(find<QLabel>("loginHint")->text(),
                     QStringLiteral("验证码已发送至 ") + typed.left(11));
            QVERIFY(!find<QLineEdit>("loginPhone")->isEnabled());
            QVERIFY(find<QLineEdit>("loginCode")->hasFocus());
            QVERIFY(find<QToolButton>("loginEditPhone")->isVisible());
        } else {
            QCOMPARE(errorText(), QStringLiteral("请输入正确的手机号"));
            QVERIFY(!page()->codeSent());
            QCOMPARE(count("/auth/send-sms"), 0);
            // Typing clears the error.
            QTest::keyClick(find<QLineEdit>("loginPhone"), Qt::Key_Backspace);
            QCOMPARE(errorText(), QString());
        }
        QVERIFY(!LoginPage::isValidPhone(QStringLiteral("138001380001")));
    }

    void sendFailureShowsTheServersMessage() {
        routes["/auth/send-sms"] = Reply::json(429, "{\"code\":4290,\"msg\":\"发送过于频繁\"}");
        requestCode(QStringLiteral("13800138000"));
        QTRY_COMPARE(errorText(), QStringLiteral("发送过于频繁"));
        QVERIFY(!page()->codeSent());
        QVERIFY(!page()->sending());
        QVERIFY(find<QPushButton>("loginSendCode")->isEnabled());
    }

    void countdownAllowsTheNextCodeAtZero() {
        // Long enough a tick that the first second is seen before it passes.
        LoginPage::timings().countdownTickMs = 3 * kShortTickMs;
        requestCode(QStringLiteral("13800138000"));
        QElapsedTimer sent;
        sent.start();
        while (!page()->codeSent() && sent.elapsed() < 5000) {
            QTest::qWait(1);
        }
        auto *resend = find<QPushButton>("loginResend");
        QVERIFY(page()->countdown() > 55);
        QVERIFY(resend->text().endsWith(QStringLiteral("s后重发")));
        QVERIFY(!resend->isEnabled());
        // Every second is shown, once, in order, then the button comes back.
        QStringList seen{resend->text()};
        QElapsedTimer clock;
        clock.start();
        while (seen.constLast() != QStringLiteral("重新发送") && clock.elapsed() < 10000) {
            QTest::qWait(1);
            if (resend->text() != seen.constLast()) {
                seen << resend->text();
            }
        }
        QStringList expected;
        for (int s = 60; s >= 1; --s) {
            expected << QString::number(s) + QStringLiteral("s后重发");
        }
        expected << QStringLiteral("重新发送");
        QCOMPARE(seen, expected);
        LoginPage::timings().countdownTickMs = kShortTickMs;
        QCOMPARE(page()->countdown(), 0);
        QVERIFY(resend->isEnabled());
        QTest::mouseClick(resend, Qt::LeftButton);
        QTRY_COMPARE(count("/auth/send-sms"), 2);
        // The new code starts a new countdown.
        QTRY_VERIFY(!page()->sending());
        QVERIFY(page()->countdown() > 0);
        QVERIFY(!find<QPushButton>("loginResend")->isEnabled());
    }

    void pencilStopsTheCountdown() {
        sendCodeAccepted();
        QTest::keyClicks(find<QLineEdit>("loginCode"), QStringLiteral("123"));
        QTest::mouseClick(find<QToolButton>("loginEditPhone"), Qt::LeftButton);
        QVERIFY(!page()->codeSent());
        QCOMPARE(page()->countdown(), 0);
        QCOMPARE(find<QLineEdit>("loginCode")->text(), QString());
        QVERIFY(find<QLineEdit>("loginPhone")->isEnabled());
        QVERIFY(find<QLineEdit>("loginPhone")->hasFocus());
        // The countdown no longer runs, and a new code can be asked for at once.
        QTest::qWait(5 * kShortTickMs);
        QCOMPARE(page()->countdown(), 0);
        QTest::mouseClick(find<QPushButton>("loginSendCode"), Qt::LeftButton);
        QTRY_COMPARE(count("/auth/send-sms"), 2);
        QTRY_VERIFY(page()->codeSent());
        QTRY_VERIFY(!page()->sending());
        QVERIFY(page()->countdown() > 0);
    }

    void signInErrors_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");  // 0: server unreachable
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        QTest::newRow("five digits")
            << QStringLiteral("12345") << 200 << QByteArray() << "请输入6位验证码" << 0;
        QTest::newRow("wrong code") << QStringLiteral("000000") << 400
                                    << QByteArray("{\"code\":4002,\"msg\":\"验证码错误或已过期\"}")
                                    << QStringLiteral("验证码错误或已过期") << 1;
        QTest::newRow("no token") << QStringLiteral("123456") << 200 << ok(QJsonObject())
                                  << QStringLiteral("no token in response") << 1;
        QTest::newRow("network") << QStringLiteral("123456") << 0 << QByteArray()
                                 << QStringLiteral("连接失败，请检查网络后重试") << 0;
    }

    void signInErrors() {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, requests);

        routes["/auth/login-sms"] = Reply::json(status, body);
        sendCodeAccepted();
        if (status == 0) {
            AppConfig::instance().setServerUrl(
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
        }
        auto *codeEdit = find<QLineEdit>("loginCode");
        QTest::keyClicks(codeEdit, code);
        QTest::keyClick(codeEdit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(errorText(), error, 10000);
        QVERIFY(!page()->verifying());
        QVERIFY(find<QPushButton>("loginSubmit")->isEnabled());
        QCOMPARE(count("/auth/login-sms"), requests);
        // The fields keep their content for another try.
        QCOMPARE(codeEdit->text(), code);
        QVERIFY(!auth->isLoggedIn());
    }

    void signInLeadsHomeOrToOnboarding_data() {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("location");
        QTest::newRow("known user") << false << QStringLiteral("/home");
        QTest::newRow("new user") << true << QStringLiteral("/onboarding");
    }

    void signInLeadsHomeOrToOnboarding() {
        QFETCH(bool, isNew);
        QFETCH(QString, location);
        QJsonObject user{{QStringLiteral("id"), 5}, {QStringLiteral("nickname"), QString()}};
        routes["/auth/login-sms"] =
            Reply::json(200, ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-5")},
                                            {QStringLiteral("user"), user},
                                            {QStringLiteral("is_new"), isNew}}));
        sendCodeAccepted();
        QTest::keyClicks(find<QLineEdit>("loginCode"), QStringLiteral(" 654321"));
        QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), location);
        QVERIFY(auth->isLoggedIn());
        const QJsonObject sent = lastBody("/auth/login-sms");
        QCOMPARE(sent.value(QStringLiteral("code")).toString(), QStringLiteral("654321"));
    }

    void blockedAccountReturnsToSignInWithTheReason() {
        routes["/auth/login-sms"] =
            Reply::json(200, ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-5")},
                                            {QStringLiteral("user"), QJsonObject{{"id", 5}}}}));
        sendCodeAccepted();
        QTest::keyClicks(find<QLineEdit>("loginCode"), QStringLiteral("654321"));
        QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));

        routes["/user/me"] = Reply::json(403, "{\"code\":4031,\"msg\":\"账号已被封禁\"}");
        QCoro::waitFor(capture(auth->refreshMe()));
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
        Notice *notice = Notice::current(router->view());
        QVERIFY(notice);
        QCOMPARE(notice->text(), QStringLiteral("账号已被封禁"));
    }

    void enterActsAsTheFieldsButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void enterActsAsTheFieldsButton() {
        QFETCH(int, key);
        routes["/auth/login-sms"] =
            Reply::json(200, ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-5")},
                                            {QStringLiteral("user"), QJsonObject{{"id", 5}}}}));
        auto *phone = find<QLineEdit>("loginPhone");
        QTest::keyClicks(phone, QStringLiteral("13800138000"));
        QTest::keyClick(phone, Qt::Key(key));
        QTRY_VERIFY(page()->codeSent());
        QCOMPARE(count("/auth/send-sms"), 1);
        auto *code = find<QLineEdit>("loginCode");
        QTRY_VERIFY(code->hasFocus());
        QTest::keyClicks(code, QStringLiteral("654321"));
        QTest::keyClick(code, Qt::Key(key));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        QCOMPARE(count("/auth/login-sms"), 1);
    }

    // The window has no system frame; the page's own bar stands in for it.
    void titleBarMinimisesAndCloses() {
        auto *bar = page()->findChild<DesktopTitleBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->minimiseButton()->accessibleName(), QStringLiteral("最小化"));
        QCOMPARE(bar->closeButton()->accessibleName(), QStringLiteral("关闭到托盘"));
        QTest::mouseClick(bar->minimiseButton(), Qt::LeftButton);
        QTRY_VERIFY(router->view()->isMinimized());
        router->view()->showNormal();
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!router->view()->isVisible());
    }

    void interactiveWidgetsAreNamed() {
        sendCodeAccepted();
        for (const char *name : {"loginPhone", "loginCode", "loginResend", "loginSubmit"}) {
            auto *w = find<QWidget>(name);
            QVERIFY2(w && !w->accessibleName().isEmpty(), name);
        }
        QCOMPARE(find<QToolButton>("loginEditPhone")->accessibleName(),
                 QStringLiteral("修改手机号"));
        QCOMPARE(find<QWidget>("loginPhone")->accessibleName(), QStringLiteral("手机号"));
    }
};

QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"

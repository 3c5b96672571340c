#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"

#include <qcoro/qcorotask.h>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

namespace {

const QStringList kCredentialKeys = {QStringLiteral("jwt_token"), QStringLiteral("jwt_user_id"),
                                     QStringLiteral("jwt_xid"), QStringLiteral("jwt_nickname")};

QByteArray ok(const QJsonValue &data) {
    QJsonObject envelope{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QJsonObject userRecord() {
    return QJsonObject{{QStringLiteral("id"), 42},
                       {QStringLiteral("xid"), QStringLiteral("tovi_42")},
                       {QStringLiteral("nickname"), QStringLiteral("小明")},
                       {QStringLiteral("avatar_url"), QStringLiteral("/uploads/a.png")},
                       {QStringLiteral("signature"), QStringLiteral("你好")}};
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct Outcome {
    qint64 code = 0;
    QString msg;
};

// The failure is caught inside the coroutine: an exception escaping into
// QCoro::waitFor would leave its loop running.
QCoro::Task<Outcome> capture(QCoro::Task<> task) {
    Outcome out;
    try {
        co_await std::move(task);
    } catch (const ApiException &e) {
        out.code = e.code();
        out.msg = e.msg();
    } catch (const std::exception &e) {
        out.code = -2;
        out.msg = QString::fromUtf8(e.what());
    }
    co_return out;
}

// Runs a task on the event loop; the ApiException code, or 0 on success.
qint64 run(QCoro::Task<> task, QString *msg = nullptr) {
    const Outcome out = QCoro::waitFor(capture(std::move(task)));
    if (msg) {
        *msg = out.msg;
    }
    return out.code;
}

}  // namespace

class TestAuthState : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<ScriptedHttpServer> server;
    // path without "/api/v1" → answer; anything else answers 404.
    QMap<QByteArray, std::function<Reply(const ScriptedHttpServer::Request &)>> routes;

    QList<QByteArray> apiPaths() const {
        QList<QByteArray> out;
        for (const auto &r : server->requests()) {
            if (r.path().startsWith("/api/v1")) {
                out << r.method + ' ' + r.path().mid(7);
            }
        }
        return out;
    }

    void route(const QByteArray &path, Reply reply) {
        routes[path] = [reply](const ScriptedHttpServer::Request &) { return reply; };
    }

    void pointAt(const QString &base) {
        AppConfig::instance().setServerUrl(QUrl(base));
        ApiClient::instance().resetForTests();
    }

    void saveSession() {
        QCoro::waitFor(TokenStore::save(QStringLiteral("tok-1"), QStringLiteral("42"),
                                        QStringLiteral("tovi_42"), QStringLiteral("小明")));
    }

    // A new process: nothing in memory, everything on disk.
    void restart() {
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
        // The socket is not what these tests look at: keep its retries rare.
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        quiet.closeWait = 50ms;
        WsClient::instance().setTimingsForTests(quiet);
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
    }

    void init() {
        routes.clear();
        server = std::make_unique<ScriptedHttpServer>([this](const ScriptedHttpServer::Request &r) {
            const QByteArray path = r.path().mid(7);
            if (auto it = routes.constFind(path); it != routes.constEnd()) {
                return (*it)(r);
            }
            return Reply::json(404, "{\"code\":404,\"msg\":\"not found\"}");
        });
        QVERIFY(server->listen());
        AppConfig::instance().resetForTests();
        ApiClient::timings() = ApiTimings{};
        ApiClient::timings().retryBaseMs = 5;
        pointAt(server->baseUrl());
        QCoro::waitFor(TokenStore::clear());
        Preferences::store().clear();
        Preferences::flush();
        TokenStore::resetMemoryForTests();
        PushService::instance().resetForTests();
        // Settle the push settings check now, so that no request of it is
        // left in flight when a test switches servers.
        QCoro::waitFor(PushService::instance().init());
    }

    void cleanup() {
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
    }

    void startWithoutSavedTokenMakesNoRequest() {
        const qsizetype before = server->requests().size();
        AuthState auth;
        QSignalSpy changed(&auth, &AuthState::changed);
        QCOMPARE(run(auth.bootstrap()), 0);
        QVERIFY(!auth.loading());
        QVERIFY(!auth.isLoggedIn());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(server->requests().size(), before);
    }

    void startWithSavedToken_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<bool>("signedIn");

        QTest::newRow("profile read") << 200 << ok(userRecord()) << false << true;
        QTest::newRow("HTTP 401 without a code")
            << 401 << QByteArray("{\"msg\":\"unauthorized\"}") << false << false;
        QTest::newRow("code 4010")
            << 200 << QByteArray("{\"code\":4010,\"msg\":\"登录已过期\"}") << false << false;
        QTest::newRow("code 401 in the body")
            << 200 << QByteArray("{\"code\":401,\"msg\":\"x\"}") << false << false;
        QTest::newRow("server error keeps the session")
            << 500 << QByteArray("{\"code\":5000,\"msg\":\"服务器错误\"}") << false << true;
        QTest::newRow("unreachable keeps the session") << 0 << QByteArray() << true << true;
    }

    void startWithSavedToken() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, unreachable);
        QFETCH(bool, signedIn);

        saveSession();
        // Left over from an unfinished onboarding, read only after a good profile read.
        Preferences::store().setValue(QStringLiteral("pending_onboarding_42"), false);
        route("/user/me", Reply::json(status, body));
        if (unreachable) {
            pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        }
        restart();

        AuthState auth;
        QCOMPARE(run(auth.bootstrap()), 0);
        QVERIFY(!auth.loading());
        QCOMPARE(auth.isLoggedIn(), signedIn);
        QVERIFY(!auth.needsOnboarding());
        for (const QString &key : kCredentialKeys) {
            QCOMPARE(storedKey(key), signedIn);
        }
        restart();
        QCoro::waitFor(TokenStore::load());
        QCOMPARE(TokenStore::signedIn(), signedIn);
        if (status == 200 && signedIn) {
            QCOMPARE(auth.id(), std::optional<QString>(QStringLiteral("42")));
            QCOMPARE(auth.nickname(), std::optional<QString>(QStringLiteral("小明")));
            QCOMPARE(auth.avatarUrl(), std::optional<QString>(QStringLiteral("/uploads/a.png")));
        }
    }

    void signInMarksNewUsersOnlyOnBooleanTrue_data() {
        QTest::addColumn<QJsonValue>("isNew");
        QTest::addColumn<bool>("onboarding");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text \"true\"") << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("number 1") << QJsonValue(1) << false;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }

    void signInMarksNewUsersOnlyOnBooleanTrue() {
        QFETCH(QJsonValue, isNew);
        QFETCH(bool, onboarding);

        QJsonObject payload{{QStringLiteral("token"), QStringLiteral("tok-new")},
                            {QStringLiteral("user"), userRecord()}};
        if (!isNew.isUndefined()) {
            payload.insert(QStringLiteral("is_new"), isNew);
        }
        route("/auth/login-sms", Reply::json(200, ok(payload)));
        route("/user/me", Reply::json(200, ok(userRecord())));

        AuthState auth;
        QCOMPARE(run(auth.bootstrap()), 0);
        QCOMPARE(run(auth.loginSms(QStringLiteral("13800138000"), QStringLiteral("123456"))), 0);
        QVERIFY(auth.isLoggedIn());
        QCOMPARE(auth.needsOnboarding(), onboarding);
        QCOMPARE(TokenStore::userId(), std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(storedKey(QStringLiteral("pending_onboarding_42")), onboarding);
        QJsonObject sent;
        for (const auto &r : server->requests()) {
            if (r.path().endsWith("/auth/login-sms")) {
                sent = QJsonDocument::fromJson(r.body).object();
            }
        }
        QCOMPARE(sent.value(QStringLiteral("phone")).toString(), QStringLiteral("13800138000"));
        QCOMPARE(sent.value(QStringLiteral("code")).toString(), QStringLiteral("123456"));

        // A restart before onboarding is complete goes back to onboarding.
        restart();
        AuthState again;
        QCOMPARE(run(again.bootstrap()), 0);
        QVERIFY(again.isLoggedIn());
        QCOMPARE(again.needsOnboarding(), onboarding);

        // Completing it removes the flag for good.
        QCOMPARE(run(again.completeOnboarding()), 0);
        QVERIFY(!again.needsOnboarding());
        QVERIFY(!storedKey(QStringLiteral("pending_onboarding_42")));
        restart();
        AuthState third;
        QCOMPARE(run(third.bootstrap()), 0);
        QVERIFY(!third.needsOnboarding());
    }

    void signInWithoutTokenStoresNothing() {
        QJsonObject payload{{QStringLiteral("user"), userRecord()},
                            {QStringLiteral("is_new"), true}};
        route("/auth/login-sms", Reply::json(200, ok(payload)));
        AuthState auth;
        QString msg;
        QCOMPARE(run(auth.loginSms(QStringLiteral("13800138000"), QStringLiteral("123456")), &msg),
                 -1);
        QCOMPARE(msg, QStringLiteral("no token in response"));
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!auth.needsOnboarding());
        QVERIFY(!storedKey(QStringLiteral("jwt_token")));
        QVERIFY(!storedKey(QStringLiteral("pending_onboarding_42")));
    }

    void wrongCodePassesTheServersMessage() {
        route("/auth/login-sms", Reply::json(400, "{\"code\":4002,\"msg\":\"验证码错误\"}"));
        AuthState auth;
        QString msg;
        QCOMPARE(run(auth.loginSms(QStringLiteral("13800138000"), QStringLiteral("000000")), &msg),
                 4002);
        QCOMPARE(msg, QStringLiteral("验证码错误"));
        QVERIFY(!auth.isLoggedIn());
    }

    void profileFieldsFollowTheRecord() {
        saveSession();
        route("/user/me", Reply::json(200, ok(userRecord())));
        AuthState auth;
        QCOMPARE(run(auth.refreshMe()), 0);
        QCOMPARE(auth.signature(), std::optional<QString>(QStringLiteral("你好")));

        // Without "signature" it stays; null values keep the four main fields.
        QJsonObject partial{
            {QStringLiteral("nickname"), QJsonValue::Null},
            {QStringLiteral("xid_changed_at"), QStringLiteral("2026-01-02T03:04:05Z")}};
        route("/user/me", Reply::json(200, ok(partial)));
        QCOMPARE(run(auth.refreshMe()), 0);
        QCOMPARE(auth.signature(), std::optional<QString>(QStringLiteral("你好")));
        QCOMPARE(auth.nickname(), std::optional<QString>(QStringLiteral("小明")));
        QVERIFY(auth.xidChangedAt().has_value());
        QCOMPARE(auth.xidChangedAt()->toUTC(),
                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));

        // "signature": null clears it; a bad date-time clears the change time.
        QJsonObject clearing{{QStringLiteral("signature"), QJsonValue::Null},
                             {QStringLiteral("xid_changed_at"), QStringLiteral("gestern")}};
        route("/user/me", Reply::json(200, ok(clearing)));
        QCOMPARE(run(auth.refreshMe()), 0);
        QVERIFY(!auth.signature().has_value());
        QVERIFY(!auth.xidChangedAt().has_value());
    }

    void xidDaysLeft_data() {
        QTest::addColumn<qint64>("agoMs");  // -1: never changed
        QTest::addColumn<int>("daysLeft");  // ignored when never changed
        QTest::addColumn<bool>("canChange");
        constexpr qint64 day = 24LL * 3600 * 1000;
        QTest::newRow("never changed") << qint64(-1) << 0 << true;
        QTest::newRow("just now") << qint64(0) << 365 << false;
        QTest::newRow("364 days ago") << 364 * day << 1 << false;
        QTest::newRow("364 days and an hour ago") << 364 * day + 3600'000 << 0 << true;
        QTest::newRow("365 days ago") << 365 * day << 0 << true;
        QTest::newRow("400 days ago") << 400 * day << -35 << true;
    }

    void xidDaysLeft() {
        QFETCH(qint64, agoMs);
        QFETCH(int, daysLeft);
        QFETCH(bool, canChange);

        const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        AuthState auth;
        auth.setClockForTests([now] { return now.toLocalTime(); });
        if (agoMs >= 0) {
            const QString at = now.addMSecs(-agoMs).toString(Qt::ISODateWithMs);
            QJsonObject rec{{QStringLiteral("xid_changed_at"), at}};
            route("/user/me", Reply::json(200, ok(rec)));
            saveSession();
            QCOMPARE(run(auth.refreshMe()), 0);
            QCOMPARE(auth.xidChangeDaysLeft(), std::optional<int>(daysLeft));
        } else {
            QVERIFY(!auth.xidChangeDaysLeft().has_value());
        }
        QCOMPARE(auth.canChangeXid(), canChange);
    }

    void changeXidTakesTheServersTime() {
        saveSession();
        const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        AuthState auth;
        auth.setClockForTests([now] { return now.toLocalTime(); });

        // No time in the answer: the change counts from now.
        route("/user/xid", Reply::json(200, ok(QJsonObject{})));
        QCOMPARE(run(auth.changeXid(QStringLiteral("new_one"))), 0);
        QCOMPARE(auth.xid(), std::optional<QString>(QStringLiteral("new_one")));
        QCOMPARE(auth.xidChangedAt(), std::optional<QDateTime>(now.toLocalTime()));
        QCOMPARE(auth.canChangeXid(), false);

        QJsonObject answer{
            {QStringLiteral("xid"), QStringLiteral("server_one")},
            {QStringLiteral("xid_changed_at"), QStringLiteral("2025-01-01T00:00:00Z")}};
        route("/user/xid", Reply::json(200, ok(answer)));
        QCOMPARE(run(auth.changeXid(QStringLiteral("asked"))), 0);
        QCOMPARE(auth.xid(), std::optional<QString>(QStringLiteral("server_one")));
        QCOMPARE(auth.canChangeXid(), true);
        QJsonObject sent;
        for (const auto &r : server->requests()) {
            if (r.path().endsWith("/user/xid")) {
                sent = QJsonDocument::fromJson(r.body).object();
            }
        }
        QCOMPARE(sent.value(QStringLiteral("xid")).toString(), QStringLiteral("asked"));
    }

    void logoutReportsWhileTheTokenIsStillThere() {
        saveSession();
        route("/user/me", Reply::json(200, ok(userRecord())));
        route("/auth/logout", Reply::json(200, ok(QJsonValue())));
        route("/user/push-token", Reply::json(200, ok(QJsonValue())));
        AuthState auth;
        QCOMPARE(run(auth.bootstrap()), 0);
        PushService::instance().setClientIdForTests(QStringLiteral("cid-7"));

        QCOMPARE(run(auth.logout()), 0);
        const QList<QByteArray> paths = apiPaths();
        const qsizetype report = paths.indexOf("POST /auth/logout");
        const qsizetype unregister = paths.indexOf("DELETE /user/push-token");
        QVERIFY2(report >= 0 && unregister > report, paths.join(", ").constData());
        for (const auto &r : server->requests()) {
            if (r.path().endsWith("/auth/logout") || r.path().endsWith("/user/push-token")) {
                QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-1"));
            }
            if (r.method == "DELETE") {
                QVERIFY(r.target.endsWith("/user/push-token?cid=cid-7"));
            }
        }
        QVERIFY(!auth.isLoggedIn());
    }

    void logoutWithoutNetworkStillSignsOut() {
        saveSession();
        route("/user/me", Reply::json(200, ok(userRecord())));
        AuthState auth;
        QCOMPARE(run(auth.bootstrap()), 0);
        QVERIFY(auth.id().has_value());

        Message::Row m;
        m.id = QStringLiteral("m1");
        m.conversationId = QStringLiteral("p2p:7");
        m.fromUser = QStringLiteral("7");
        QVERIFY(LocalDB::instance().upsertMessage(m));
        ConversationItem::Row c;
        c.id = QStringLiteral("p2p:7");
        c.peerId = QStringLiteral("7");
        QVERIFY(LocalDB::instance().upsertConversation(c));

        server.reset();  // the network is gone
        QSignalSpy changed(&auth, &AuthState::changed);
        QCOMPARE(run(auth.logout()), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!auth.isLoggedIn());
        for (const QString &key : kCredentialKeys) {
            QVERIFY2(!storedKey(key), qPrintable(key));
        }
        QVERIFY(LocalDB::instance().listConversations().isEmpty());
        QVERIFY(LocalDB::instance().messagesForConversation(QStringLiteral("p2p:7")).isEmpty());
        QVERIFY(!auth.id() && !auth.xid() && !auth.nickname() && !auth.avatarUrl() &&
                !auth.signature() && !auth.xidChangedAt());
        QVERIFY(!auth.needsOnboarding());
        QCOMPARE(WsClient::instance().state(), WsState::idle);
    }

    void banEndsTheSessionWithTheServersMessage() {
        saveSession();
        route("/user/me", Reply::json(200, ok(userRecord())));
        AuthState auth;
        QCOMPARE(run(auth.bootstrap()), 0);
        QVERIFY(auth.isLoggedIn());

        route("/user/me", Reply::json(403, "{\"code\":4031,\"msg\":\"账号已被封禁\"}"));
        QSignalSpy notice(&auth, &AuthState::bannedNotice);
        QSignalSpy changed(&auth, &AuthState::changed);
        QCOMPARE(run(auth.refreshMe()), 4031);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(notice.at(0).at(0).toString(), QStringLiteral("账号已被封禁"));
        QVERIFY(changed.count() >= 1);
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!auth.id().has_value());
    }

    void pushServiceStaysQuietOnTheDesktop() {
        saveSession();
        route("/settings",
              Reply::json(200, ok(QJsonObject{{QStringLiteral("notify_message"), false}})));
        auto &push = PushService::instance();
        push.resetForTests();
        const qsizetype before = apiPaths().size();
        QCOMPARE(run(push.onLoggedIn()), 0);
        QVERIFY(push.initialized());
        QVERIFY(push.disabled());
        // Decided once per process: a later sign-in does not ask again.
        QCOMPARE(run(push.onLoggedIn()), 0);
        QCOMPARE(apiPaths().mid(before), QList<QByteArray>{"GET /settings"});

        // Enabled: the retry asks four times, finds no id and uploads nothing.
        push.resetForTests();
        route("/settings", Reply::json(500, "{\"code\":5000,\"msg\":\"x\"}"));
        QSignalSpy finished(&push, &PushService::cidRetryFinished);
        QCOMPARE(run(push.onLoggedIn()), 0);
        QVERIFY(!push.disabled());
        QVERIFY(finished.wait(5000));
        QCOMPARE(push.cidRetryAttempts(), 4);
        // Signing out without an id sends nothing either.
        QCOMPARE(run(push.onLogout()), 0);
        for (const QByteArray &p : apiPaths()) {
            QVERIFY2(!p.contains("push-token"), p.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestAuthState)
#include "test_auth_state.moc"

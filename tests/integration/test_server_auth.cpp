// Sign-in, sessions, bans, token rotation and the WebSocket basics of the dev server.

#include "dev_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "test_server_client.h"
#include "utils/async.h"

#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestServerAuth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(server.isRunning(), qPrintable(server.errorString())); }

    void firstSignInCreatesTheAccount() {
        ServerTestUser first(server, QStringLiteral("13900000001"));
        QVERIFY(!first.token.isEmpty());
        QVERIFY(first.isNew);
        QVERIFY(!first.id.isEmpty());
        QVERIFY(!first.user.value("xid").toString().isEmpty());
        ServerTestUser again(server, QStringLiteral("13900000001"));
        QVERIFY(!again.isNew);
        QCOMPARE(again.id, first.id);
        QVERIFY(again.call("GET", "/user/me").ok());
        QCOMPARE(again.call("GET", "/user/me").obj().value("id").toString(), first.id);
    }

    void smsCodesArePrintedAndRateLimited() {
        ServerTestUser anon(server, QString());
        ServerReply r =
            anon.call("POST", "/auth/send-sms", QJsonObject{{"phone", "13900000002"}}, QString(""));
        QVERIFY(r.ok());
        QTRY_VERIFY(server.outputLines().contains(QStringLiteral("[sms] 13900000002 ") +
                                                  DevServer::smsCode()));
        r = anon.call("POST", "/auth/send-sms", QJsonObject{{"phone", "13900000002"}}, QString(""));
        QCOMPARE(r.status, 429);
        QVERIFY(!r.msg.isEmpty());
        QVERIFY(server.advanceClock(61'000));
        QVERIFY(
            anon.call("POST", "/auth/send-sms", QJsonObject{{"phone", "13900000002"}}, QString(""))
                .ok());
    }

    void badSignInsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong code")
            << QByteArray(R"({"phone":"13900000003","code":"000000"})") << 400;
        QTest::newRow("bad phone") << QByteArray(R"({"phone":"12345","code":"246810"})") << 400;
        QTest::newRow("not json") << QByteArray("{phone:") << 400;
        QTest::newRow("json array") << QByteArray("[1,2]") << 400;
        QTest::newRow("phone as number")
            << QByteArray(R"({"phone":13900000003,"code":"246810"})") << 400;
    }
    void badSignInsAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ServerTestUser anon(server, QString());
        const ServerReply r = anon.rawCall("POST", "/auth/login-sms", body);
        QCOMPARE(r.status, status);
        QVERIFY(r.code != 0);
        QVERIFY(!r.msg.isEmpty());
    }

    void missingOrInvalidTokensGet401_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("missing") << QString("");
        QTest::newRow("garbage") << QString("abc");
        QTest::newRow("forged") << QString(
            "v1.eyJ1aWQiOiIxIiwic2lkIjoieCIsImV4cCI6OTk5OTk5OTk5OTk5OX0.AAAA");
    }
    void missingOrInvalidTokensGet401() {
        QFETCH(QString, token);
        ServerTestUser u(server, QStringLiteral("13900000004"));
        for (const char *path : {"/user/me", "/conversations", "/friends", "/settings"}) {
            const ServerReply r = u.call("GET", QString::fromLatin1(path), QJsonValue(), token);
            QCOMPARE(r.status, 401);
            QVERIFY(r.code == 401 || r.code == 4010);
        }
    }

    void signOutEndsOnlyThatSession() {
        ServerTestUser a(server, QStringLiteral("13900000005"));
        ServerTestUser b(server, QStringLiteral("13900000005"));
        QVERIFY(a.call("POST", "/auth/logout").ok());
        QCOMPARE(a.call("GET", "/user/me").status, 401);
        QVERIFY(b.call("GET", "/user/me").ok());
    }

    void bannedAccountGets4031Everywhere() {
        ServerTestUser u(server, QStringLiteral("13900000006"));
        QVERIFY(u.connectWs() >= 0);
        QVERIFY(server.banUser(u.id));
        const ServerReply r = u.call("GET", "/user/me");
        QCOMPARE(r.status, 403);
        QCOMPARE(r.code, 4031);
        QTRY_COMPARE(u.socket()->state(), QAbstractSocket::UnconnectedState);
        ServerTestUser again(server, QStringLiteral("13900000006"));
        QVERIFY(again.token.isEmpty());
        QCOMPARE(again.connectWs(), -1);
        QVERIFY(server.banUser(u.id, false));
        QVERIFY(u.call("GET", "/user/me").ok());
    }

    void oldTokenIsAnsweredWithAFreshOne() {
        ServerTestUser u(server, QStringLiteral("13900000007"));
        QVERIFY(u.call("GET", "/user/me").newToken.isEmpty());
        const QString old = server.agedToken(u.id, 2 * 24 * 3600);
        QVERIFY(!old.isEmpty());
        const ServerReply r = u.call("GET", "/user/me", QJsonValue(), old);
        QVERIFY(r.ok());
        QVERIFY(!r.newToken.isEmpty());
        const ServerReply fresh =
            u.call("GET", "/user/me", QJsonValue(), QString::fromLatin1(r.newToken));
        QVERIFY(fresh.ok());
        QVERIFY(fresh.newToken.isEmpty());
        // Past its lifetime a token is refused.
        const QString expired = server.agedToken(u.id, 31 * 24 * 3600);
        QCOMPARE(u.call("GET", "/user/me", QJsonValue(), expired).status, 401);
    }

    void apiClientTakesOverTheRotatedToken() {
        ServerTestUser u(server, QStringLiteral("13900000008"));
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        AppConfig::instance().setServerUrl(server.baseUrl());
        ApiClient::instance().resetForTests();
        const QString old = server.agedToken(u.id, 2 * 24 * 3600);
        bool done = false, ok = false;
        startDetached(TokenStore::save(old, u.id));
        QTRY_COMPARE(TokenStore::token().value_or(QString()), old);
        ApiClient::instance()
            .get(QStringLiteral("/user/me"))
            .then(
                [&](const QJsonValue &v) {
                    ok = v.toObject().value("id").toString() == u.id;
                    done = true;
                },
                [&](const std::exception &) { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(ok);
        QVERIFY(TokenStore::token().value_or(old) != old);
        QVERIFY(u.call("GET", "/user/me", QJsonValue(), *TokenStore::token()).ok());
    }

    void profileAndPublicNameChanges() {
        ServerTestUser u(server, QStringLiteral("13900000009"));
        ServerReply r =
            u.call("PATCH", "/user/me", QJsonObject{{"nickname", "小雨"}, {"signature", "你好"}});
        QVERIFY(r.ok());
        QCOMPARE(r.obj().value("nickname").toString(), QStringLiteral("小雨"));
        QCOMPARE(u.call("PATCH", "/user/me", QJsonObject{{"nickname", "  "}}).status, 400);
        QCOMPARE(
            u.call("PATCH", "/user/me", QJsonObject{{"avatar_url", "javascript:alert(1)"}}).status,
            400);
        r = u.call("POST", "/user/xid", QJsonObject{{"xid", "rain_2024"}});
        QVERIFY(r.ok());
        QCOMPARE(r.obj().value("xid").toString(), QStringLiteral("rain_2024"));
        QVERIFY(!r.obj().value("xid_changed_at").toString().isEmpty());
        QCOMPARE(u.call("POST", "/user/xid", QJsonObject{{"xid", "rain_2025"}}).status, 403);
        ServerTestUser other(server, QStringLiteral("13900000010"));
        QCOMPARE(other.call("POST", "/user/xid", QJsonObject{{"xid", "RAIN_2024"}}).status, 409);
        QCOMPARE(other.call("POST", "/user/xid", QJsonObject{{"xid", "1abcdef"}}).status, 400);
    }

    void webSocketNeedsAValidToken() {
        ServerTestUser u(server, QStringLiteral("13900000011"));
        const QString good = u.token;
        u.token = QStringLiteral("not-a-token");
        QCOMPARE(u.connectWs(), -1);
        u.token = good;
        QVERIFY(u.connectWs() >= 0);
    }

    void pingTypingAndCallFramesAreRelayed() {
        ServerTestUser a(server, QStringLiteral("13900000012"));
        ServerTestUser b(server, QStringLiteral("13900000013"));
        QVERIFY(a.connectWs() >= 0);
        QVERIFY(b.connectWs() >= 0);
        a.sendFrame("ping", QJsonObject{{"ts", 42}});
        QCOMPARE(a.waitEvent("pong").value("ts").toInt(), 42);
        a.sendFrame("typing", QJsonObject{{"to", b.id}});
        QCOMPARE(b.waitEvent("typing").value("from").toString(), a.id);
        // The sender is always the socket's user, whatever the frame claims.
        a.sendFrame("call_invite", QJsonObject{{"to", b.id}, {"from", "1"}, {"name", "A"}});
        const QJsonObject invite = b.waitEvent("call_invite");
        QCOMPARE(invite.value("from").toString(), a.id);
        QCOMPARE(invite.value("name").toString(), QStringLiteral("A"));
        QVERIFY(invite.contains("avatar"));
        b.sendFrame("call_ice_candidate",
                    QJsonObject{{"to", a.id},
                                {"candidate", QJsonObject{{"candidate", "c"}, {"sdpMid", "0"}}}});
        const QJsonObject cand = a.waitEvent("call_ice_candidate");
        QCOMPARE(cand.value("from").toString(), b.id);
        QCOMPARE(cand.value("candidate").toObject().value("sdpMid").toString(),
                 QStringLiteral("0"));
    }

    void presenceGoesToFriends() {
        ServerTestUser a(server, QStringLiteral("13900000014"));
        ServerTestUser b(server, QStringLiteral("13900000015"));
        QVERIFY(a.call("POST", "/friends/requests", QJsonObject{{"target_id", b.id}}).ok());
        const QString reqId =
            b.call("GET", "/friends/requests").list().at(0).toObject().value("id").toString();
        QVERIFY(b.call("POST", "/friends/requests/" + reqId + "/accept").ok());
        QVERIFY(a.connectWs() >= 0);
        QVERIFY(b.connectWs() >= 0);
        QCOMPARE(
            a.waitEvent("presence",
                        [&](const QJsonObject &d) { return d.value("user_id").toString() == b.id; })
                .value("online")
                .toBool(),
            true);
        QVERIFY(b.connectWs() == 1);  // a second device announces nothing new
        QVERIFY(!a.sees("presence"));
        b.socket(0)->close();
        QVERIFY(!a.sees("presence"));
        b.socket(1)->close();
        const QJsonObject off = a.waitEvent("presence");
        QCOMPARE(off.value("online").toBool(true), false);
        QVERIFY(off.value("last_seen").toDouble() > 0);
        QVERIFY(a.call("GET", "/user/" + b.id).obj().value("last_seen").toDouble() > 0);
    }

    void malformedFramesGetAnErrorAnswer_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("not json") << QString("{{{");
        QTest::newRow("array") << QString("[1]");
        QTest::newRow("type not text") << QString(R"({"type":5})");
        QTest::newRow("data not object") << QString(R"({"type":"typing","data":7})");
        QTest::newRow("unknown type") << QString(R"({"type":"rm -rf","data":{}})");
        QTest::newRow("relay to nobody")
            << QString(R"({"type":"call_offer","data":{"to":"99999999"}})");
    }
    void malformedFramesGetAnErrorAnswer() {
        QFETCH(QString, frame);
        ServerTestUser u(server, QStringLiteral("13900000016"));
        QVERIFY(u.connectWs() >= 0);
        u.socket()->sendTextMessage(frame);
        QVERIFY(!u.waitEvent("error").value("msg").toString().isEmpty());
        u.sendFrame("ping", {});
        QVERIFY(!u.waitEvent("pong").isEmpty());
    }

    // A client frame past 64 KiB closes that socket with "too big"; one at the
    // bound is read as usual.
    void clientFramesAreBounded() {
        ServerTestUser u(server, QStringLiteral("13900000018"));
        QVERIFY(u.connectWs() >= 0);
        const QString head = QStringLiteral(R"({"type":"ping","data":{"p":")");
        const QString tail = QStringLiteral(R"("}})");
        const int bound = 64 << 10;
        u.socket()->sendTextMessage(head + QString(bound - head.size() - tail.size(), 'x') + tail);
        QVERIFY(!u.waitEvent("pong").isEmpty());
        u.socket()->sendTextMessage(head + QString(bound, 'x') + tail);
        QTRY_COMPARE_WITH_TIMEOUT(u.socket()->state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(u.socket()->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(u.connectWs() >= 0);  // the next connection is welcome
    }

    void rawHttpGarbageDoesNotBringTheServerDown() {
        for (const QByteArray &junk :
             {QByteArray("GARBAGE\r\n\r\n"), QByteArray("GET /api/v1/user/me HTTP/1.1\r\nHost"),
              QByteArray("POST /api/v1/messages HTTP/1.1\r\nContent-Length: 5\r\n\r\n{{{{{"),
              QByteArray("GET /uploads/../../etc/passwd HTTP/1.1\r\n\r\n")}) {
            QTcpSocket s;
            s.connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
            QVERIFY(s.waitForConnected(5000));
            s.write(junk);
            s.waitForReadyRead(1000);
            s.close();
        }
        ServerTestUser u(server, QStringLiteral("13900000017"));
        QVERIFY(u.call("GET", "/user/me").ok());
        int status = 0;
        u.download("/uploads/..%2F..%2Ftovi-devserver.db", &status);
        QCOMPARE(status, 404);
        u.download("/uploads/image/202401/admin.secret", &status);
        QCOMPARE(status, 404);
    }

    // Junk of every shape at every write route: a refusal, never a server error.
    void everyRouteSurvivesJunkBodies() {
        ServerTestUser u(server, QStringLiteral("13900000020"));
        ServerTestUser v(server, QStringLiteral("13900000021"));
        const QString gid =
            u.call("POST", "/groups", QJsonObject{{"name", "g"}, {"member_ids", QJsonArray{v.id}}})
                .obj()
                .value("id")
                .toString();
        const QString mid =
            u.call("POST", "/messages",
                   QJsonObject{
                       {"chat_type", 2}, {"group_id", gid}, {"msg_type", "text"}, {"content", "x"}})
                .obj()
                .value("id")
                .toString();
        const QString moment =
            u.call("POST", "/moments", QJsonObject{{"content", "x"}}).obj().value("id").toString();
        const QList<QPair<QByteArray, QString>> routes{
            {"POST", "/auth/send-sms"},
            {"POST", "/auth/login-sms"},
            {"PATCH", "/user/me"},
            {"POST", "/user/xid"},
            {"PUT", "/user/push-token"},
            {"POST", "/messages"},
            {"POST", "/favorites"},
            {"POST", "/conversations/group:" + gid + "/pin"},
            {"POST", "/conversations/group:" + gid + "/mute"},
            {"POST", "/friends/requests"},
            {"PATCH", "/friends/" + v.id},
            {"POST", "/friend-groups"},
            {"POST", "/groups"},
            {"PATCH", "/groups/" + gid},
            {"POST", "/groups/" + gid + "/members"},
            {"POST", "/groups/" + gid + "/announcement"},
            {"POST", "/groups/" + gid + "/mute-all"},
            {"POST", "/groups/" + gid + "/transfer"},
            {"POST", "/moments"},
            {"POST", "/moments/" + moment + "/comments"},
            {"PATCH", "/settings"},
            {"POST", "/messages/" + mid + "/recall"},
            {"GET", "/messages?chat_type=x&group_id=%00&before=1e99"},
            {"GET", "/moments/feed?page=-5&page_size=999999"},
            {"GET", "/user/search?q=%27%20OR%201=1"}};
        const QList<QByteArray> junk{
            "null",
            "[]",
            "\"x\"",
            "12",
            "{\"a\":{}}",
            "{\"content\":[1,{}],\"name\":{}}",
            QByteArray("\xff\xfe{", 3),
            "{\"member_ids\":[\"1\",{},null],\"mute\":\"yes\"}",
            "{\"media\":[{\"type\":\"image\",\"url\":\"/etc/passwd\"}]}",
            "{\"receiver_id\":-1,\"chat_type\":99,\"msg_type\":{},\"reply_to\":\"abc\"}"};
        for (const auto &[method, path] : routes) {
            for (const QByteArray &body : junk) {
                const ServerReply r = u.rawCall(method, path, body);
                QVERIFY2(r.status > 0 && r.status < 500,
                         qPrintable(method + ' ' + path + " -> " + QString::number(r.status) + ' ' +
                                    QString::fromUtf8(body)));
            }
        }
        QVERIFY(u.call("GET", "/user/me").ok());
        QCOMPARE(u.call("GET", "/messages?chat_type=2&group_id=" + gid).list().size(),
                 2);  // system note + "x"
    }

    void servesHttpsWhenGivenACertificate() {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        QProcess gen;
        gen.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                            "/CN=127.0.0.1", "-keyout", dir.filePath("k.pem"), "-out",
                            dir.filePath("c.pem")});
        QVERIFY(gen.waitForFinished(30000) && gen.exitCode() == 0);
        DevServer tls({"--tls-cert", dir.filePath("c.pem"), "--tls-key", dir.filePath("k.pem")});
        QVERIFY2(tls.isRunning(), qPrintable(tls.errorString()));
        QCOMPARE(tls.baseUrl().scheme(), QStringLiteral("https"));
        QSslSocket s;
        s.setPeerVerifyMode(QSslSocket::VerifyNone);
        s.connectToHostEncrypted(tls.baseUrl().host(), quint16(tls.baseUrl().port()));
        QVERIFY(s.waitForEncrypted(10000));
        s.write("GET /api/v1/app/version HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(s.waitForReadyRead(10000));
        QVERIFY(s.readAll().startsWith("HTTP/1.1 200"));
    }

private:
    DevServer server;
};

QTEST_GUILESS_MAIN(TestServerAuth)
#include "test_server_auth.moc"

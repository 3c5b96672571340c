#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/auth_event.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "utils/async.h"

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;

namespace {

struct CallResult {
    bool done = false;
    bool ok = false;
    QJsonValue value;
    qint64 code = 0;
    QString msg;
};

// Runs a call on the event loop until it completes (a coroutine cannot be
// awaited from a test slot).
CallResult run(QCoro::Task<QJsonValue> task, int timeoutMs = 20000) {
    auto result = std::make_shared<CallResult>();
    task.then(
        [result](const QJsonValue &v) {
            result->ok = true;
            result->value = v;
            result->done = true;
        },
        [result](const std::exception &e) {
            if (auto *api = dynamic_cast<const ApiException *>(&e)) {
                result->code = api->code();
                result->msg = api->msg();
            } else {
                result->msg = QString::fromUtf8(e.what());
            }
            result->done = true;
        });
    if (!QTest::qWaitFor([&] { return result->done; }, timeoutMs)) {
        result->msg = QStringLiteral("call did not complete");
    }
    return *result;
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

class TestApiClient : public QObject {
    Q_OBJECT

    void pointAt(const QString &base) {
        AppConfig::instance().setServerUrl(QUrl(base));
        ApiClient::instance().resetForTests();
    }

private Q_SLOTS:
    void init() {
        AppConfig::instance().resetForTests();
        ApiClient::timings() = ApiTimings{};
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
    }

    void envelope_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("value");  // JSON of the result, wrapped in [ ]
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("msg");

        const QByteArray js = "application/json";
        QTest::newRow("data absent") << 200 << js << QByteArray("{\"code\":0}") << true
                                     << QByteArray("[null]") << 0LL << QString();
        QTest::newRow("data list") << 200 << js << QByteArray("{\"code\":0,\"data\":[1,2]}") << true
                                   << QByteArray("[[1,2]]") << 0LL << QString();
        QTest::newRow("no code") << 200 << js << QByteArray("{\"msg\":\"坏了\"}") << false
                                 << QByteArray() << -1LL << QStringLiteral("坏了");
        QTest::newRow("code as text") << 200 << js << QByteArray("{\"code\":\"0\"}") << false
                                      << QByteArray() << -1LL << QStringLiteral("unknown error");
        QTest::newRow("bare array") << 200 << js << QByteArray("[1,\"a\"]") << true
                                    << QByteArray("[[1,\"a\"]]") << 0LL << QString();
        QTest::newRow("plain text") << 200 << QByteArray("text/plain") << QByteArray("pong") << true
                                    << QByteArray("[\"pong\"]") << 0LL << QString();
        QTest::newRow("500 with code") << 500 << js << QByteArray("{\"code\":5001,\"msg\":\"x\"}")
                                       << false << QByteArray() << 5001LL << QStringLiteral("x");
        QTest::newRow("404 with msg") << 404 << js << QByteArray("{\"msg\":\"y\"}") << false
                                      << QByteArray() << 404LL << QStringLiteral("y");
        QTest::newRow("502 html") << 502 << QByteArray("text/html")
                                  << QByteArray("<html><body>Bad Gateway</body></html>") << false
                                  << QByteArray() << -1LL << QStringLiteral("网络异常，请稍后重试");
    }
    void envelope() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) {
            Reply r = Reply::json(status, body);
            r.contentType = contentType;
            return r;
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());

        const CallResult r = run(ApiClient::instance().get(QStringLiteral("/x")));
        QTEST(r.ok, "ok");
        if (r.ok) {
            QJsonArray wrapped{r.value};
            QTEST(QJsonDocument(wrapped).toJson(QJsonDocument::Compact), "value");
        } else {
            QTEST(r.code, "code");
            QTEST(r.msg, "msg");
        }
        QCOMPARE(server.requests().size(), 1);  // answers with a response are never retried
    }

    void sendsMethodPathQueryBodyAndToken() {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(200, "{\"code\":0,\"data\":{}}");
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        startDetached(TokenStore::save(QStringLiteral("tok-1")));

        run(ApiClient::instance().get(
            QStringLiteral("/conversations/") + ApiClient::seg(u"p2p:1/2"),
            {{QStringLiteral("q"), QStringLiteral("a b&c=d+")}}));
        run(ApiClient::instance().post(QStringLiteral("/m"), QJsonObject{{"k", "汀"}}));
        run(ApiClient::instance().del(QStringLiteral("/m/1")));
        const auto &reqs = server.requests();
        QCOMPARE(reqs.size(), 3);
        QCOMPARE(reqs[0].method, QByteArray("GET"));
        QCOMPARE(reqs[0].target, QByteArray("/api/v1/conversations/p2p:1%2F2?q=a%20b%26c%3Dd%2B"));
        QCOMPARE(reqs[0].header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(reqs[1].method, QByteArray("POST"));
        QCOMPARE(QJsonDocument::fromJson(reqs[1].body).object().value("k").toString(),
                 QStringLiteral("汀"));
        QVERIFY(reqs[1].header("content-type").startsWith("application/json"));
        QCOMPARE(reqs[2].method, QByteArray("DELETE"));
        QVERIFY(reqs[2].body.isEmpty());
    }

    void segmentEncoding_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("key with colons") << "p2p:1:2"
                                         << "p2p:1:2";
        QTest::newRow("slash") << "../../admin"
                               << "..%2F..%2Fadmin";
        QTest::newRow("dots only") << ".."
                                   << "%2E%2E";
        QTest::newRow("query and fragment") << "1?x=1#y"
                                            << "1%3Fx%3D1%23y";
        QTest::newRow("percent") << "%2F"
                                 << "%252F";
        QTest::newRow("chinese") << "群"
                                 << "%E7%BE%A4";
    }
    void segmentEncoding() {
        QFETCH(QString, in);
        QTEST(ApiClient::seg(in), "out");
    }

    void bannedClearsTokenFirstAndEmitsOnce() {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(403, "{\"code\":4031,\"msg\":\"账号已被封禁\"}");
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        startDetached(TokenStore::save(QStringLiteral("tok"), QStringLiteral("7")));
        QSignalSpy banned(&AuthEvent::instance(), &AuthEvent::raised);

        bool tokenGoneWhenThrown = false;
        auto result = std::make_shared<CallResult>();
        ApiClient::instance()
            .get(QStringLiteral("/user/me"))
            .then([result](const QJsonValue &) { result->done = true; },
                  [result, &tokenGoneWhenThrown](const std::exception &e) {
                      tokenGoneWhenThrown = !TokenStore::token().has_value();
                      result->code = static_cast<const ApiException &>(e).code();
                      result->msg = static_cast<const ApiException &>(e).msg();
                      result->done = true;
                  });
        QTRY_VERIFY(result->done);
        QVERIFY(tokenGoneWhenThrown);
        QCOMPARE(result->code, 4031);
        QCOMPARE(result->msg, QStringLiteral("账号已被封禁"));
        QCOMPARE(banned.size(), 1);
        QCOMPARE(banned.at(0).at(0).value<AuthEventKind>(), AuthEventKind::banned);
        QCOMPARE(server.requests().size(), 1);
    }

    void newTokenIsSentByTheNextRequest() {
        int n = 0;
        ScriptedHttpServer server([&n](const ScriptedHttpServer::Request &) {
            Reply r = Reply::json(200, "{\"code\":0}");
            if (n++ == 0) {
                r.headers.append(qMakePair(QByteArray("x-new-token"), QByteArray("fresh")));
            }
            return r;
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        startDetached(TokenStore::save(QStringLiteral("old"), QStringLiteral("7")));
        run(ApiClient::instance().get(QStringLiteral("/a")));
        run(ApiClient::instance().get(QStringLiteral("/b")));
        QCOMPARE(server.requests().at(0).header("authorization"), QByteArray("Bearer old"));
        QCOMPARE(server.requests().at(1).header("authorization"), QByteArray("Bearer fresh"));
        QCOMPARE(TokenStore::userId().value_or(QString()), QStringLiteral("7"));
    }

    // A server that accepts the request and never answers: a read is retried
    // with waits doubling from the base, a write is not.
    void silentServer_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("attempts");
        QTest::newRow("GET retried") << QByteArray("GET") << 4;
        QTest::newRow("POST not retried") << QByteArray("POST") << 1;
    }
    void silentServer() {
        QFETCH(QByteArray, method);
        ScriptedHttpServer server(
            [](const ScriptedHttpServer::Request &) { return Reply::hang(); });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        ApiTimings &t = ApiClient::timings();
        t.receiveTimeoutMs = 150;
        t.retryBaseMs = 100;

        const CallResult r =
            run(method == "GET" ? ApiClient::instance().get(QStringLiteral("/h"))
                                : ApiClient::instance().post(QStringLiteral("/h")));
        QVERIFY(!r.ok);
        QCOMPARE(r.code, -1);
        QCOMPARE(r.msg, QStringLiteral("网络超时，请检查网络后重试"));
        QTEST(int(server.requests().size()), "attempts");
        if (server.requests().size() == 4) {
            // Gaps are timeout + wait: the waits 100, 200, 400 show as growing differences.
            const auto times = server.requestTimesMs();
            const qint64 g1 = times[1] - times[0], g2 = times[2] - times[1],
                         g3 = times[3] - times[2];
            QVERIFY2(g1 >= 250 && g2 - g1 >= 60 && g3 - g2 >= 150,
                     qPrintable(QStringLiteral("gaps %1 %2 %3").arg(g1).arg(g2).arg(g3)));
        }
    }

    // An answer past the bound is cut off while it arrives (or refused from its
    // declared length), reported clearly and not asked for again.
    void oversizedAnswersAreRefused_data() {
        QTest::addColumn<Reply>("reply");
        Reply endless = Reply::json(200, QByteArray(64 << 10, ' '));
        endless.endless = true;
        QTest::newRow("answer without end") << endless;
        Reply declared = Reply::json(200, "{}");
        declared.declaredLength = 1LL << 30;
        QTest::newRow("declared length past the bound") << declared;
    }
    void oversizedAnswersAreRefused() {
        QFETCH(Reply, reply);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) { return reply; });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        const CallResult r = run(ApiClient::instance().get(QStringLiteral("/conversations")));
        QVERIFY(!r.ok);
        QCOMPARE(r.msg, QStringLiteral("服务器返回的数据过大"));
        QCOMPARE(server.requests().size(), 1);
    }

    void refusedConnectionRetriedForEveryMethod_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("GET") << QByteArray("GET");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    void refusedConnectionRetriedForEveryMethod() {
        QFETCH(QByteArray, method);
        pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        ApiClient::timings().retryBaseMs = 60;  // waits 60 + 120 + 240
        QElapsedTimer clock;
        clock.start();
        auto &api = ApiClient::instance();
        const CallResult r = run(method == "GET"    ? api.get(QStringLiteral("/x"))
                                 : method == "POST" ? api.post(QStringLiteral("/x"))
                                                    : api.del(QStringLiteral("/x")));
        QCOMPARE(r.msg, QStringLiteral("连接失败，请检查网络后重试"));
        QCOMPARE(r.code, -1);
        QVERIFY2(clock.elapsed() >= 420, qPrintable(QString::number(clock.elapsed())));
    }

    void resetAndClosedConnectionsAreRetried_data() {
        QTest::addColumn<int>("failure");
        QTest::newRow("reset") << int(ScriptedHttpServer::Action::reset);
        QTest::newRow("closed") << int(ScriptedHttpServer::Action::close);
    }
    void resetAndClosedConnectionsAreRetried() {
        QFETCH(int, failure);
        int n = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) {
            if (n++ < 2) {
                return Reply::of(ScriptedHttpServer::Action(failure));
            }
            return Reply::json(200, "{\"code\":0,\"data\":\"ok\"}");
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        ApiClient::timings().retryBaseMs = 20;
        const CallResult r = run(ApiClient::instance().post(QStringLiteral("/x")));
        QVERIFY2(r.ok, qPrintable(r.msg));
        QCOMPARE(r.value.toString(), QStringLiteral("ok"));
        QCOMPARE(server.requests().size(), 3);
    }

    void uploadSendsOnePartNamedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("照片.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray content = QByteArray(3000, 'z') + "END";
        f.write(content);
        f.close();

        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(200,
                               "{\"code\":0,\"data\":{\"url\":\"https://cdn/a.png\",\"path\":\"/"
                               "uploads/a.png\"}}");
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());

        auto result = std::make_shared<QString>();
        bool done = false;
        UploadService::upload(QStringLiteral("image"), path).then([&](const QString &url) {
            *result = url;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(*result, QStringLiteral("https://cdn/a.png"));
        const auto &req = server.requests().at(0);
        QCOMPARE(req.path(), QByteArray("/api/v1/upload/image"));
        QVERIFY(req.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(req.body.count("Content-Disposition: form-data;"), 1);
        QVERIFY(req.body.contains("name=\"file\""));
        QVERIFY(req.body.contains(QStringLiteral("filename=\"照片.png\"").toUtf8()));
        QVERIFY(req.body.contains(content));
    }

    void uploadAnswerAndResolve_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("url");
        QTest::newRow("url wins") << QByteArray("{\"url\":\"u\",\"path\":\"/uploads/p\"}") << "u";
        QTest::newRow("path only")
            << QByteArray("{\"path\":\"/uploads/p.jpg\"}") << "/uploads/p.jpg";
        QTest::newRow("empty object") << QByteArray("{}") << "";
        QTest::newRow("bare string") << QByteArray("\"u\"") << "";
    }
    void uploadAnswerAndResolve() {
        QFETCH(QByteArray, data);
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) {
            return Reply::json(200, "{\"code\":0,\"data\":" + data + "}");
        });
        QVERIFY(server.listen());
        pointAt(server.baseUrl());
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QString got = QStringLiteral("unset");
        UploadService::upload(QStringLiteral("file"), f.fileName()).then([&](const QString &u) {
            got = u;
        });
        QTRY_VERIFY(got != QStringLiteral("unset"));
        QTEST(got, "url");
    }

    void resolveRule_data() {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("out");
        QTest::newRow("media path") << "/uploads/2024/a.jpg"
                                    << "https://h.cn/uploads/2024/a.jpg";
        QTest::newRow("no leading slash") << "uploads/a.jpg"
                                          << "uploads/a.jpg";
        QTest::newRow("other path") << "/static/a.jpg"
                                    << "/static/a.jpg";
        QTest::newRow("https") << "https://x/a.jpg"
                               << "https://x/a.jpg";
        QTest::newRow("capital scheme unchanged") << "HTTPS://x/a.jpg"
                                                  << "HTTPS://x/a.jpg";
        QTest::newRow("empty") << ""
                               << "";
    }
    void resolveRule() {
        QFETCH(QString, ref);
        AppConfig::instance().setServerUrl(QUrl(QStringLiteral("https://h.cn")));
        QTEST(UploadService::resolve(ref), "out");
        QCOMPARE(UploadService::resolve(std::nullopt), QString());
    }

    // Only the server's own media are fetched without asking.
    void ownMedia_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("own");
        QTest::newRow("media base") << "https://h.cn:8443/uploads/2024/a.jpg" << true;
        QTest::newRow("host in capitals") << "https://H.CN:8443/uploads/a.jpg" << true;
        QTest::newRow("other host") << "https://tracker.example/uploads/a.jpg" << false;
        QTest::newRow("host with our name as prefix")
            << "https://h.cn.evil.example:8443/uploads/a.jpg" << false;
        QTest::newRow("other port") << "https://h.cn:9000/uploads/a.jpg" << false;
        QTest::newRow("default port") << "https://h.cn/uploads/a.jpg" << false;
        QTest::newRow("plain http") << "http://h.cn:8443/uploads/a.jpg" << false;
        QTest::newRow("outside the media path") << "https://h.cn:8443/api/v1/me" << false;
        QTest::newRow("climbing out") << "https://h.cn:8443/uploads/../api/v1/me" << false;
        QTest::newRow("escaped climb") << "https://h.cn:8443/uploads/%2e%2e/api/v1/me" << false;
        QTest::newRow("path prefix only") << "https://h.cn:8443/uploadsX/a.jpg" << false;
        QTest::newRow("user info") << "https://x@h.cn:8443/uploads/a.jpg" << false;
        QTest::newRow("not a URL") << "/uploads/a.jpg" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ownMedia() {
        QFETCH(QString, url);
        AppConfig::instance().setServerUrl(QUrl(QStringLiteral("https://h.cn:8443")));
        QTEST(UploadService::isOwnMedia(url), "own");
    }

    // A certificate the system does not trust is refused; trusting its CA
    // through the configuration makes the same call succeed.
    void tlsCertificateCheck() {
        QTemporaryDir dir;
        auto ssl = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QVERIFY(ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=tovi test CA", "-keyout", "ca.key", "-out", "ca.pem"}));
        QVERIFY(ssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                     "server.key", "-out", "server.csr"}));
        QFile ext(dir.filePath(QStringLiteral("ext.cnf")));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        QVERIFY(
            ssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem"}));

        QFile certFile(dir.filePath(QStringLiteral("server.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("server.key")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(200, "{\"code\":0,\"data\":\"secure\"}");
        });
        server.setTls(QSslCertificate(&certFile), QSslKey(&keyFile, QSsl::Rsa));
        QVERIFY(server.listen());

        pointAt(server.baseUrl());
        CallResult r = run(ApiClient::instance().get(QStringLiteral("/x")));
        QCOMPARE(r.msg, QStringLiteral("安全证书异常，请稍后重试"));
        QCOMPARE(server.requests().size(), 0);

        AppConfig::instance().setCaFile(dir.filePath(QStringLiteral("ca.pem")));
        pointAt(server.baseUrl());
        r = run(ApiClient::instance().get(QStringLiteral("/x")));
        QVERIFY2(r.ok, qPrintable(r.msg));
        QCOMPARE(r.value.toString(), QStringLiteral("secure"));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"

// The client's own services (TokenStore, ApiClient, WsClient, UploadService)
// against the dev server, with a second user driven directly.

#include "dev_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/ws_client.h"
#include "test_server_client.h"
#include "utils/async.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestServerCoreServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        AppConfig::instance().setServerUrl(server.baseUrl());
        ApiClient::instance().resetForTests();
        me = std::make_unique<ServerTestUser>(server, QStringLiteral("13200000001"));
        peer = std::make_unique<ServerTestUser>(server, QStringLiteral("13200000002"));
        QVERIFY(peer->connectWs() >= 0);
        startDetached(TokenStore::save(me->token, me->id));
        QTRY_VERIFY(TokenStore::signedIn());
    }
    void cleanupTestCase() {
        startDetached(WsClient::instance().disconnect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::idle);
    }

    void wsClientReceivesEventsAndRelaysTyping() {
        QList<QPair<QString, QJsonObject>> frames;
        WsClient::instance().addHandler(this,
                                        [&frames](const QString &type, const QJsonObject &data) {
                                            frames.append({type, data});
                                        });
        startDetached(WsClient::instance().connect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
        QVERIFY(peer->call("POST", "/messages",
                           QJsonObject{{"chat_type", 1},
                                       {"receiver_id", me->id},
                                       {"msg_type", "text"},
                                       {"content", "在吗"}})
                    .ok());
        QTRY_VERIFY(std::any_of(frames.begin(), frames.end(), [](const auto &f) {
            return f.first == QLatin1String("new_message") &&
                   f.second.value("content").toString() == QStringLiteral("在吗");
        }));
        WsClient::instance().send(QStringLiteral("typing"), QJsonObject{{"to", peer->id}});
        QCOMPARE(peer->waitEvent("typing").value("from").toString(), me->id);
        WsClient::instance().send(QStringLiteral("ping"), QJsonObject{{"ts", 1}});
        QTRY_VERIFY(std::any_of(frames.begin(), frames.end(),
                                [](const auto &f) { return f.first == QLatin1String("pong"); }));
    }

    void uploadServiceRoundTrip() {
        QTemporaryDir dir;
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        const QString path = dir.filePath(QStringLiteral("语音 clip.m4a"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QString ref;
        bool done = false;
        UploadService::upload(QStringLiteral("voice"), path)
            .then(
                [&](const QString &r) {
                    ref = r;
                    done = true;
                },
                [&](const std::exception &) { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(ref.startsWith(QStringLiteral("/uploads/voice/")));
        const QString url = UploadService::resolve(ref);
        QVERIFY(url.startsWith(server.baseUrl().toString()));
        QCOMPARE(peer->download(QUrl(url).path()), bytes);
    }

    void banClearsTheSessionAndStopsTheSocket() {
        QVERIFY(server.banUser(me->id));
        qint64 code = 0;
        bool done = false;
        ApiClient::instance()
            .get(QStringLiteral("/user/me"))
            .then([&](const QJsonValue &) { done = true; },
                  [&](const std::exception &e) {
                      if (auto *api = dynamic_cast<const ApiException *>(&e))
                          code = api->code();
                      done = true;
                  });
        QTRY_VERIFY(done);
        QCOMPARE(code, 4031);
        QVERIFY(!TokenStore::signedIn());
        QTRY_VERIFY(WsClient::instance().state() != WsState::connected);
    }

private:
    DevServer server;
    std::unique_ptr<ServerTestUser> me, peer;
};

QTEST_GUILESS_MAIN(TestServerCoreServices)
#include "test_server_core_services.moc"

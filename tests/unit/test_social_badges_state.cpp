// The friend-request and moments badges against a scripted server: which
// requests count, the per-user seen times in the preferences, the socket's
// events and states, and failures.

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/social_badges_state.h"
#include "task_await.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Reply = ScriptedHttpServer::Reply;

namespace {

QByteArray envelope(const QJsonValue &data) {
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", data}, {"msg", "ok"}})
        .toJson(QJsonDocument::Compact);
}

// The server side: answers from plain fields, counts what it saw.
struct FakeServer {
    QJsonArray requests;
    bool hasNewMoments = false;
    bool down = false;  // every answer is a server error
    QList<QByteArray> seen;

    Reply handle(const ScriptedHttpServer::Request &r) {
        QByteArray path = r.path();
        path.replace("/api/v1", "");
        const QByteArray line = r.method + ' ' + path;
        seen.append(line);
        if (down) {
            return Reply::json(
                200, QByteArrayLiteral("{\"code\":5001,\"msg\":\"服务繁忙\",\"data\":null}"));
        }
        if (line == "GET /friends/requests") {
            return Reply::json(200, envelope(requests));
        }
        if (line == "GET /moments/has-new") {
            return Reply::json(200, envelope(QJsonObject{{"has_new", hasNewMoments}}));
        }
        return Reply::json(200, envelope(QJsonValue()));
    }
    int count(const QByteArray &line) const { return int(seen.count(line)); }
};

}  // namespace

class TestSocialBadgesState : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    FakeServer fake_;
    std::unique_ptr<ScriptedHttpServer> http_;
    std::unique_ptr<SocialBadgesState> state_;

    static void signIn(const QString &uid) {
        tovi_test::await(TokenStore::save(QStringLiteral("tok"), uid));
    }
    static void feed(const QString &type) {
        WsClient::instance().injectFrameForTests(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}, {"data", QJsonObject{}}})
                                  .toJson(QJsonDocument::Compact)));
    }
    // Bound, with both first reads answered.
    void bound() {
        state_->bindWs(WsClient::instance());
        QTRY_COMPARE(fake_.count("GET /friends/requests"), 1);
        QTRY_COMPARE(fake_.count("GET /moments/has-new"), 1);
        QTest::qWait(20);
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        http_ = std::make_unique<ScriptedHttpServer>(
            [this](const ScriptedHttpServer::Request &r) { return fake_.handle(r); });
        QVERIFY(http_->listen());
        AppConfig::instance().setServerUrl(QUrl(http_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
    }

    void cleanupTestCase() { AppPaths::resetForTests(); }

    void init() {
        fake_ = FakeServer{};
        Preferences::store().clear();
        signIn(QStringLiteral("me"));
        state_ = std::make_unique<SocialBadgesState>();
    }

    void cleanup() {
        QTest::qWait(20);  // no answer outlives the state it was for
        state_.reset();
    }

    void friendRequestBadge() {
        state_->clearPendingFriendRequests();  // seen now
        const qint64 seen = state_->friendRequestsSeenAt();
        const double later = double(seen + 60000);
        fake_.requests = QJsonArray{
            QJsonObject{{"id", 1}, {"status", 0}, {"created_at", later}},
            QJsonObject{{"id", 2}, {"status", "0"}},
            QJsonObject{{"id", 3}},
            QJsonObject{{"id", 4}, {"status", "PENDING"}},
            QJsonObject{{"id", 5}, {"status", 1}},
            QJsonObject{{"id", 6}, {"status", "accepted"}},
            QJsonObject{{"id", 7}, {"status", 0}, {"created_at", double(seen - 1000)}},  // seen
            QJsonObject{{"id", 8}, {"status", 0}, {"created_at", "not a time"}},
        };
        state_->bindWs(WsClient::instance());
        QTRY_COMPARE(state_->pendingFriendRequests(), 5);
        // A new request event reads them again, and so does an accepted one.
        fake_.requests.append(QJsonObject{{"id", 9}, {"status", "pending"}});
        feed(QStringLiteral("friend_request"));
        QTRY_COMPARE(state_->pendingFriendRequests(), 6);
        fake_.requests.removeLast();
        feed(QStringLiteral("friend_accepted"));
        QTRY_COMPARE(state_->pendingFriendRequests(), 5);
        state_->clearPendingFriendRequests();
        QCOMPARE(state_->pendingFriendRequests(), 0);
        QVERIFY(Preferences::store().value(QStringLiteral("friend_req_seen_at_me")).toLongLong() >=
                seen);
    }

    void momentsBadge() {
        fake_.hasNewMoments = true;
        state_->bindWs(WsClient::instance());
        QTRY_VERIFY(state_->hasNewMoments());
        state_->clearNewMoments();
        QVERIFY(!state_->hasNewMoments());
        const qint64 seen =
            Preferences::store().value(QStringLiteral("moments_seen_at_me")).toLongLong();
        QVERIFY(seen > 0);
        feed(QStringLiteral("new_moment"));
        QVERIFY(state_->hasNewMoments());

        // A fresh state of the same user reads the stored time.
        state_ = std::make_unique<SocialBadgesState>();
        state_->loadMomentSeenAt();
        QCOMPARE(state_->momentsSeenAt(), seen);
    }

    void noUserStoresNoSeenTimes() {
        TokenStore::resetMemoryForTests();
        state_->clearPendingFriendRequests();
        state_->clearNewMoments();
        state_->loadMomentSeenAt();
        QVERIFY(state_->momentsSeenAt() > 0);  // kept in memory only
        Preferences::store().sync();
        const QStringList keys = Preferences::store().allKeys();
        for (const QString &k : keys) {
            QVERIFY2(!k.startsWith(QLatin1String("friend_req_seen_at_")) &&
                         !k.startsWith(QLatin1String("moments_seen_at_")),
                     qPrintable(k));
        }
        signIn(QStringLiteral("me"));
    }

    void anotherUsersBadgesStartEmpty() {
        const double anHourAgo = double(QDateTime::currentMSecsSinceEpoch() - 3'600'000);
        fake_.requests = QJsonArray{QJsonObject{{"id", 1}, {"created_at", anHourAgo}}};
        bound();
        QTRY_COMPARE(state_->pendingFriendRequests(), 1);
        feed(QStringLiteral("new_moment"));
        QVERIFY(state_->hasNewMoments());
        state_->clearPendingFriendRequests();
        const qint64 mySeen = state_->friendRequestsSeenAt();

        signIn(QStringLiteral("someone-else"));
        auto running = state_->refreshPendingFriendRequests();
        // Nothing of the previous account meanwhile, and not its seen time.
        QCOMPARE(state_->pendingFriendRequests(), 0);
        QVERIFY(!state_->hasNewMoments());
        QCOMPARE(state_->friendRequestsSeenAt(), 0);
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(std::move(running)));
        QCOMPARE(state_->pendingFriendRequests(), 1);

        signIn(QStringLiteral("me"));
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(state_->refreshPendingFriendRequests()));
        QCOMPARE(state_->friendRequestsSeenAt(), mySeen);
        QCOMPARE(state_->pendingFriendRequests(), 0);
    }

    void failedReadsKeepTheBadges() {
        fake_.requests = QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
        fake_.hasNewMoments = true;
        bound();
        QTRY_COMPARE(state_->pendingFriendRequests(), 2);
        QTRY_VERIFY(state_->hasNewMoments());
        fake_.down = true;
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(state_->refreshPendingFriendRequests()));
        QCOMPARE(state_->pendingFriendRequests(), 2);
        state_->clearNewMoments();
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(state_->checkNewMomentsSinceLastSeen()));
        QVERIFY(!state_->hasNewMoments());
    }

    void reconnectReadsOnce() {
        bound();
        // The first connection right after binding reads nothing more.
        Q_EMIT WsClient::instance().stateChanged(WsState::connecting);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        QTest::qWait(50);
        QCOMPARE(fake_.count("GET /friends/requests"), 1);
        QCOMPARE(fake_.count("GET /moments/has-new"), 1);
        // A reconnection reads once; a repeated state does not count.
        Q_EMIT WsClient::instance().stateChanged(WsState::disconnected);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        QTRY_COMPARE(fake_.count("GET /friends/requests"), 2);
        QTRY_COMPARE(fake_.count("GET /moments/has-new"), 2);
        state_->bindWs(WsClient::instance());  // once only
        QTest::qWait(50);
        QCOMPARE(fake_.count("GET /friends/requests"), 2);
        QCOMPARE(fake_.count("GET /moments/has-new"), 2);
        Q_EMIT WsClient::instance().stateChanged(WsState::disconnected);
    }
};

QTEST_GUILESS_MAIN(TestSocialBadgesState)
#include "test_social_badges_state.moc"

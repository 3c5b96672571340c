// User A's friend-request and moments badges against the dev server, with user
// B acting through plain REST calls: the real server's events and answers.

#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/social_badges_state.h"
#include "task_await.h"
#include "test_server_client.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestSocialBadgesStateLive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;
    std::unique_ptr<ServerTestUser> b_;
    std::unique_ptr<SocialBadgesState> state_;

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);

        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000001"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000002"));
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty());

        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        tovi_test::await(TokenStore::save(a_->token, a_->id));

        state_ = std::make_unique<SocialBadgesState>();
        state_->bindWs(WsClient::instance());
        tovi_test::await(WsClient::instance().connect());
        QCOMPARE(WsClient::instance().state(), WsState::connected);
    }

    void cleanupTestCase() {
        state_.reset();
        tovi_test::await(WsClient::instance().disconnect());
        AppPaths::resetForTests();
    }

    void friendRequestAndMomentBadges() {
        const ServerReply sent = b_->call("POST", QStringLiteral("/friends/requests"),
                                          QJsonObject{{"target_id", a_->id}, {"message", "我是B"}});
        QVERIFY(sent.ok());
        QTRY_COMPARE(state_->pendingFriendRequests(), 1);
        state_->clearPendingFriendRequests();
        QCOMPARE(state_->pendingFriendRequests(), 0);
        QVERIFY(
            Preferences::store().value(SocialBadgesState::kFriendSeenPrefix + a_->id).toLongLong() >
            0);
        // Looked at already: a re-count does not bring it back.
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(state_->refreshPendingFriendRequests()));
        QCOMPARE(state_->pendingFriendRequests(), 0);

        const QJsonArray requests = a_->call("GET", QStringLiteral("/friends/requests")).list();
        QVERIFY(!requests.isEmpty());
        const QString rid = requests.first().toObject().value("id").toVariant().toString();
        QVERIFY(
            a_->call("POST", QStringLiteral("/friends/requests/") + rid + QStringLiteral("/accept"))
                .ok());

        QVERIFY(!state_->hasNewMoments());
        QVERIFY(b_->call("POST", QStringLiteral("/moments"),
                         QJsonObject{{"content", "山顶的云"}, {"visibility", 0}})
                    .ok());
        QTRY_VERIFY(state_->hasNewMoments());
        state_->clearNewMoments();
        QVERIFY(!state_->hasNewMoments());
        QVERIFY(Preferences::store()
                    .value(SocialBadgesState::kMomentsSeenPrefix + a_->id)
                    .toLongLong() > 0);
        QVERIFY_THROWS_NO_EXCEPTION(tovi_test::await(state_->checkNewMomentsSinceLastSeen()));
        QVERIFY(!state_->hasNewMoments());
    }
};

QTEST_GUILESS_MAIN(TestSocialBadgesStateLive)
#include "test_social_badges_state.moc"

// The conversation list of user A against the dev server, with user B (and A's
// second device) acting through plain REST calls: what A's list shows is what
// the real server's events and answers make of it.

#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/conversation_state.h"
#include "state/social_badges_state.h"
#include "test_server_client.h"
#include "utils/async.h"

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

struct Outcome {
    bool done = false;
    bool failed = false;
};

template <typename T>
Outcome run(QCoro::Task<T> task, int timeoutMs = 15000) {
    auto out = std::make_shared<Outcome>();
    auto onError = [out](const std::exception &) {
        out->failed = true;
        out->done = true;
    };
    if constexpr (std::is_void_v<T>) {
        task.then([out] { out->done = true; }, onError);
    } else {
        task.then([out](const T &) { out->done = true; }, onError);
    }
    (void)QTest::qWaitFor([&] { return out->done; }, timeoutMs);
    return *out;
}

}  // namespace

class TestConversationStateLive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;   // A's account, for looking at the server's view
    std::unique_ptr<ServerTestUser> a2_;  // A's other device
    std::unique_ptr<ServerTestUser> b_;
    std::unique_ptr<ConversationState> state_;

    // A's conversation with B, in A's list.
    const ConversationItem *withB() const {
        for (const auto &c : state_->items()) {
            if (c.kind != QLatin1String("group") && c.peerId == b_->id) {
                return state_->find(c.id);
            }
        }
        return nullptr;
    }
    const ConversationItem *groupItem(const QString &gid) const {
        for (const auto &c : state_->items()) {
            if (c.groupId == gid) {
                return state_->find(c.id);
            }
        }
        return nullptr;
    }

    // The server's entry of A's list for this key (empty when not listed).
    QJsonObject serverEntry(const QString &key) {
        const ServerReply r = a_->call("GET", QStringLiteral("/conversations"));
        for (const QJsonValue &v : r.list()) {
            if (v.toObject().value("id").toString() == key) {
                return v.toObject();
            }
        }
        return {};
    }

    QString send(ServerTestUser &from, const QJsonObject &body) {
        const ServerReply r = from.call("POST", QStringLiteral("/messages"), body);
        return r.obj().value("id").toString();
    }
    QString sendText(ServerTestUser &from, const QString &to, const QString &text) {
        return send(
            from,
            QJsonObject{
                {"chat_type", 1}, {"receiver_id", to}, {"msg_type", "text"}, {"content", text}});
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        LocalDB::instance().clearAllConversations();
        TokenStore::setKeychainEnabledForTests(false);

        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000001"));
        a2_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000001"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000002"));
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty());
        QCOMPARE(a2_->id, a_->id);

        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        QVERIFY(run(TokenStore::save(a_->token, a_->id)).done);

        state_ = std::make_unique<ConversationState>();
        state_->bindWs(WsClient::instance());
        QVERIFY(run(WsClient::instance().connect()).done);
        QCOMPARE(WsClient::instance().state(), WsState::connected);
        QVERIFY(run(state_->refresh()).done);
        QTRY_VERIFY(!state_->refreshInFlight());
        QCOMPARE(state_->count(), 0);
    }

    void cleanupTestCase() {
        state_.reset();
        run(WsClient::instance().disconnect());
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void messagesFromAnotherUser() {
        // The first message opens a conversation A's list does not have yet.
        QVERIFY(!sendText(*b_, a_->id, QStringLiteral("你好")).isEmpty());
        QTRY_VERIFY(withB() != nullptr);
        QTRY_COMPARE(withB()->unread, 1);
        QCOMPARE(withB()->lastMessage.value_or(QString()), QStringLiteral("你好"));

        sendText(*b_, a_->id, QStringLiteral("在吗"));
        sendText(*b_, a_->id, QStringLiteral("回个话"));
        QTRY_COMPARE(withB()->unread, 3);
        QCOMPARE(withB()->lastMessage.value_or(QString()), QStringLiteral("回个话"));
        QCOMPARE(withB()->lastSenderId.value_or(QString()), b_->id);
        QCOMPARE(state_->unreadMessages(), 3);
        QCOMPARE(state_->at(0).id, withB()->id);

        const QString key = withB()->id;
        state_->markRead(key);
        QCOMPARE(withB()->unread, 0);
        QTRY_COMPARE(serverEntry(key).value("unread").toInt(), 0);
        QVERIFY(run(state_->refresh()).done);
        QCOMPARE(withB()->unread, 0);
        // The cache follows.
        state_->flushCacheWrites();
        bool cached = false;
        for (const auto &r : LocalDB::instance().listConversations()) {
            if (r.id == key) {
                cached = true;
                QCOMPARE(r.unread.value_or(-1), 0);
            }
        }
        QVERIFY(cached);
    }

    void myOtherDeviceAndTheReceipt() {
        QVERIFY(withB());
        sendText(*a2_, b_->id, QStringLiteral("我用手机回的"));
        QTRY_COMPARE(withB()->lastMessage.value_or(QString()), QStringLiteral("我用手机回的"));
        QCOMPARE(withB()->unread, 0);
        QCOMPARE(withB()->lastReadByPeer, std::optional<bool>(false));

        // B reads it: A sees the receipt.
        QString bKey;
        for (const QJsonValue &v : b_->call("GET", QStringLiteral("/conversations")).list()) {
            if (v.toObject().value("peer_id").toString() == a_->id) {
                bKey = v.toObject().value("id").toString();
            }
        }
        QVERIFY(!bKey.isEmpty());
        b_->call("POST", QStringLiteral("/conversations/") + ApiClient::seg(bKey) +
                             QStringLiteral("/read"));
        QTRY_COMPARE(withB()->lastReadByPeer, std::optional<bool>(true));
    }

    void recallRefreshesThePreview() {
        const QString id = sendText(*b_, a_->id, QStringLiteral("说错了"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY(withB() != nullptr);
        QTRY_COMPARE(withB()->lastMessage.value_or(QString()), QStringLiteral("说错了"));
        QVERIFY(
            b_->call("POST", QStringLiteral("/messages/") + id + QStringLiteral("/recall")).ok());
        QTRY_VERIFY(withB()->lastMessage.value_or(QString()) != QStringLiteral("说错了"));
    }

    void pinMuteDeleteReachTheServer() {
        QVERIFY(withB());
        const QString key = withB()->id;
        state_->markRead(key);
        QVERIFY(!run(state_->togglePin(key)).failed);
        QVERIFY(withB()->pinned);
        QVERIFY(serverEntry(key).value("pinned").toBool());

        QVERIFY(!run(state_->toggleMute(key, true)).failed);
        QVERIFY(serverEntry(key).value("muted").toBool());
        sendText(*b_, a_->id, QStringLiteral("免打扰也收到"));
        QTRY_COMPARE(withB()->unread, 1);
        QCOMPARE(state_->unreadMessages(), 0);
        QVERIFY(!run(state_->toggleMute(key, false)).failed);
        QCOMPARE(state_->unreadMessages(), 1);

        QVERIFY(!run(state_->deleteConversation(key)).failed);
        QVERIFY(withB() == nullptr);
        QVERIFY(serverEntry(key).isEmpty());
        state_->flushCacheWrites();
        for (const auto &r : LocalDB::instance().listConversations()) {
            QVERIFY(r.id != key);
        }
        QVERIFY(run(state_->refresh()).done);
        QVERIFY(withB() == nullptr);
    }

    void groupMentionRenameAndRemoval() {
        const ServerReply created =
            b_->call("POST", QStringLiteral("/groups"),
                     QJsonObject{{"name", "周末爬山"}, {"member_ids", QJsonArray{a_->id}}});
        const QString gid = created.obj().value("id").toString();
        QVERIFY(!gid.isEmpty());
        // The group's opening notice brings it into the list (a refresh).
        QTRY_VERIFY(groupItem(gid) != nullptr);
        QTRY_VERIFY(!state_->refreshInFlight());
        send(*b_, QJsonObject{{"chat_type", 2},
                              {"group_id", gid},
                              {"msg_type", "text"},
                              {"content", "@A 来吗"},
                              {"mentions", QJsonArray{a_->id}}});
        QTRY_VERIFY(groupItem(gid)->mentioned);
        QCOMPARE(groupItem(gid)->lastMessage.value_or(QString()), QStringLiteral("@A 来吗"));

        b_->call("PATCH", QStringLiteral("/groups/") + gid, QJsonObject{{"name", "周日爬山"}});
        QTRY_COMPARE(groupItem(gid)->name, QStringLiteral("周日爬山"));

        b_->call("DELETE", QStringLiteral("/groups/") + gid + QStringLiteral("/members/") + a_->id);
        QTRY_VERIFY(groupItem(gid) == nullptr);
        state_->flushCacheWrites();
        for (const auto &r : LocalDB::instance().listConversations()) {
            QVERIFY(r.groupId.value_or(QString()) != gid);
        }
    }

    // A start loads each list once: the shell's load, then the socket's first
    // connection adds nothing; a real reconnection loads each once more.
    void oneFetchOfEachListPerStart() {
        state_.reset();  // its own reloads would be counted too
        QVERIFY(run(WsClient::instance().disconnect()).done);
        QHash<QString, int> gets;
        const QMetaObject::Connection counting = connect(
            &ApiClient::instance().network(), &QNetworkAccessManager::finished, this,
            [&gets](QNetworkReply *reply) {
                const QByteArray verb =
                    reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
                if (reply->operation() == QNetworkAccessManager::GetOperation || verb == "GET") {
                    const QString path = reply->url().path();
                    ++gets[path.mid(path.indexOf(QLatin1String("/api/v1")) + 7)];
                }
            });
        ConversationState conversations;
        SocialBadgesState badges;
        conversations.bindWs(WsClient::instance());
        badges.bindWs(WsClient::instance());
        startDetached(conversations.refresh(), "[test] ");
        QVERIFY(run(WsClient::instance().connect()).done);
        QTRY_VERIFY(!conversations.refreshInFlight());
        QTest::qWait(300);
        QCOMPARE(gets.value("/conversations"), 1);
        QCOMPARE(gets.value("/friends"), 1);
        QCOMPARE(gets.value("/friends/requests"), 1);
        QVERIFY(run(WsClient::instance().disconnect()).done);
        QVERIFY(run(WsClient::instance().connect()).done);
        QTRY_COMPARE(gets.value("/conversations"), 2);
        QTRY_COMPARE(gets.value("/friends/requests"), 2);
        QTRY_VERIFY(!conversations.refreshInFlight());
        QCOMPARE(gets.value("/friends"), 2);
        disconnect(counting);
    }
};

QTEST_GUILESS_MAIN(TestConversationStateLive)
#include "test_conversation_state.moc"

// The message store against the dev server: every message reaches the cache,
// open chat or not, and what is typed while the server is away is kept,
// survives a restart and goes out in order, once each, when it is back.

#include "dev_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "test_server_client.h"
#include "utils/async.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int g_phone = 300;

QString nextPhone() {
    return QStringLiteral("1390000%1").arg(g_phone++, 4, 10, QLatin1Char('0'));
}

QJsonObject textTo(const QString &peer, const QString &text) {
    return QJsonObject{
        {"chat_type", 1}, {"receiver_id", peer}, {"msg_type", "text"}, {"content", text}};
}

ConversationItem p2pWith(const QString &peer) {
    ConversationItem item;
    item.id = ConversationItem::p2pKey(peer);
    item.kind = QStringLiteral("p2p");
    item.peerId = peer;
    return item;
}

QStringList contents(const QList<Message> &messages) {
    QStringList out;
    for (const Message &m : messages) {
        out << m.content.value_or(QString());
    }
    return out;
}

// The numbers of messages "m000".."m999" held, newest first; empty when they
// are not one unbroken run (a gap, a repeat or a wrong order).
QList<int> unbrokenRun(const QList<Message> &messages) {
    QList<int> out;
    for (const Message &m : messages) {
        const int n = m.content.value_or(QString()).mid(1).toInt();
        if (!out.isEmpty() && n != out.last() - 1) {
            return {};
        }
        out << n;
    }
    return out;
}

}  // namespace

class TestMessageStore : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QTemporaryDir data_;
    std::unique_ptr<ServerTestUser> a_;  // this client's user
    std::unique_ptr<ServerTestUser> b_;  // the peer

    void signInPair() {
        a_ = std::make_unique<ServerTestUser>(*server_, nextPhone());
        b_ = std::make_unique<ServerTestUser>(*server_, nextPhone());
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty());
        bool done = false;
        TokenStore::save(a_->token, a_->id).then([&] { done = true; });
        QTRY_VERIFY(done);
    }
    static void connectWs() {
        startDetached(WsClient::instance().connect());
        QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 10000);
    }
    static void disconnectWs() {
        bool done = false;
        WsClient::instance().disconnect().then([&] { done = true; });
        QTRY_VERIFY(done);
    }
    // What a fresh process finds: nothing in memory, the cache file reopened.
    static void restartClient() {
        MessageStore::instance().resetForTests();
        LocalDB::instance().closeForTests();
    }
    // B's view of the chat on the server, oldest first.
    QStringList serverHistoryOfB() {
        const ServerReply r = b_->call("GET", "/messages?chat_type=1&peer_id=" + a_->id);
        QStringList out;
        for (const QJsonValue &v : r.list()) {
            out.prepend(v.toObject().value("content").toString());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        LocalDB::instance().setDirectoryForTests(data_.path());
        WsTimings t;
        t.backoffFirst = std::chrono::milliseconds(200);
        t.backoffMax = std::chrono::milliseconds(400);
        WsClient::instance().setTimingsForTests(t);
    }
    void init() {
        restartClient();
        MessageStore::instance().bind();
        MessageStore::instance().timings().retryAfter = std::chrono::milliseconds(60000);
        if (!server_->isRunning()) {
            QVERIFY(server_->restart());
        }
        signInPair();
    }
    void cleanup() { disconnectWs(); }

    // Messages and recalls for a chat that is not open reach the cache; the
    // next start without a server shows them.
    void closedChatIsCachedForAnOfflineStart() {
        ConversationState list;
        MessageStore::instance().attach(&list);
        list.bindWs();
        connectWs();
        // The first message comes before the list knows the chat (filed without
        // a key), the others after it (filed under the list's key).
        const QString first =
            b_->call("POST", "/messages", textTo(a_->id, "第一条")).obj().value("id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1, 10000);
        const ConversationItem item = list.at(0);
        const QString second =
            b_->call("POST", "/messages", textTo(a_->id, "第二条")).obj().value("id").toString();
        b_->call("POST", "/messages", textTo(a_->id, "第三条"));
        QVERIFY(b_->call("POST", "/messages/" + second + "/recall").ok());
        // Wait until the socket brought all of it, then go offline.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Message> cached =
                    MessageStore::instance().cachedMessages(item.id, QString(), b_->id);
                return cached.size() == 3 && cached.at(1).recalled;
            }(),
            10000);
        disconnectWs();
        server_->stop();
        restartClient();

        ChatSession chat(item, nullptr, [this] { return a_->id; });
        chat.loadCached();
        QCOMPARE(contents(chat.messages()), (QStringList{"第三条", "第二条", "第一条"}));
        QCOMPARE(chat.messages().at(2).id, first);
        QVERIFY(chat.messages().at(1).recalled);
        QCOMPARE(chat.messages().at(1).id, second);
        // The server is away: the page fails and the cached messages stay.
        bool done = false;
        chat.loadHistory().then([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(chat.messages().size(), 3);
        QVERIFY(server_->restart());
    }

    // "清空所有聊天记录": the cache and the open chat lose their history, what
    // is typed and not yet sent stays, and the server keeps everything.
    void clearingAllRecordsKeepsTheUnsent() {
        connectWs();
        ChatSession chat(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        chat.open();
        chat.sendText(QStringLiteral("已发送"), std::nullopt, {});
        QTRY_COMPARE_WITH_TIMEOUT(MessageStore::instance().unsentCount(), 0, 20000);
        disconnectWs();
        server_->stop();
        chat.sendText(QStringLiteral("未发出"), std::nullopt, {});
        QTRY_VERIFY_WITH_TIMEOUT(!MessageStore::instance().sending(), 20000);
        QCOMPARE(chat.messages().size(), 2);

        QSignalSpy changed(&chat, &ChatSession::messagesChanged);
        QVERIFY(MessageStore::instance().clearAll() >= 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(contents(chat.messages()), QStringList{"未发出"});
        QVERIFY(!chat.hasMore());
        ChatSession reopened(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        reopened.loadCached();
        QCOMPARE(contents(reopened.messages()), QStringList{"未发出"});
        QVERIFY(server_->restart());
        QCOMPARE(serverHistoryOfB().first(), QStringLiteral("已发送"));
    }

    // Typed with the server stopped: pending, still there after a restart, and
    // received by the peer in order, exactly once, when the connection returns.
    void offlineTextGoesOutInOrderOnceAfterRestart() {
        connectWs();
        server_->stop();
        QStringList clientIds;
        {
            ChatSession chat(p2pWith(b_->id), nullptr, [this] { return a_->id; });
            chat.open();
            for (const QString &t : QStringList{"离线一", "离线二", "离线三"}) {
                clientIds << chat.sendText(t, std::nullopt, {}).clientMsgId.value_or(QString());
            }
            QCOMPARE(chat.messages().size(), 3);
            // The first attempt finds no server; nothing is failed or lost.
            QTRY_VERIFY_WITH_TIMEOUT(!MessageStore::instance().sending(), 20000);
            for (const Message &m : chat.messages()) {
                QCOMPARE(m.status, int(Message::Sending));
            }
            QCOMPARE(MessageStore::instance().unsentCount(), 3);
        }
        restartClient();
        ChatSession chat(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        chat.open();
        chat.loadCached();
        QCOMPARE(contents(chat.messages()), (QStringList{"离线三", "离线二", "离线一"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(chat.messages().at(2 - i).clientMsgId.value_or(QString()), clientIds.at(i));
            QCOMPARE(chat.messages().at(i).status, int(Message::Sending));
        }

        // Typed after the restart, still offline: it goes after the others.
        chat.sendText(QStringLiteral("离线四"), std::nullopt, {});
        QTRY_VERIFY_WITH_TIMEOUT(!MessageStore::instance().sending(), 20000);
        QVERIFY(server_->restart());
        // The socket's reconnection sends the outbox.
        QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 40000);
        QTRY_COMPARE_WITH_TIMEOUT(MessageStore::instance().unsentCount(), 0, 20000);
        for (const Message &m : chat.messages()) {
            QCOMPARE(m.status, int(Message::Sent));
            QVERIFY(!m.id.startsWith(QStringLiteral("tmp_")));
        }
        const QStringList expected{"离线一", "离线二", "离线三", "离线四"};
        QCOMPARE(serverHistoryOfB(), expected);
        // Nothing goes out twice, whatever wakes the outbox again.
        MessageStore::instance().pump();
        QTest::qWait(300);
        QCOMPARE(serverHistoryOfB(), expected);
        // And the confirmed messages are in the cache for the next start.
        restartClient();
        ChatSession again(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        again.loadCached();
        QCOMPARE(contents(again.messages()), (QStringList{"离线四", "离线三", "离线二", "离线一"}));
        QCOMPARE(again.messages().first().status, int(Message::Sent));
    }

    // A long chat read from the newest to the first message and back keeps
    // at most a window of messages in memory; the far end returns from the
    // cache, without a gap, with what arrived while the user read far back.
    void longChatKeepsAWindowAndComesBackWhole() {
        constexpr int kCount = 130;
        constexpr int kWindow = 40;
        ChatSession::setWindowForTests(kWindow);
        for (int i = 0; i < kCount; ++i) {
            if (i % 3 == 0) {
                // Pages go by whole seconds; three share each one.
                QVERIFY(server_->advanceClock(1000));
            }
            QVERIFY(b_->call("POST", "/messages",
                             textTo(a_->id, QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'))))
                        .ok());
        }
        connectWs();
        ChatSession chat(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        chat.open();
        auto page = [&chat](std::optional<qint64> before) {
            bool done = false;
            chat.loadHistory(before).then([&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        };
        page(std::nullopt);
        QCOMPARE(unbrokenRun(chat.messages()).first(), kCount - 1);
        int pages = 0;
        while (chat.hasMore() && pages++ < 20) {
            page(chat.messages().last().createdAt);
            QVERIFY(chat.messages().size() <= kWindow);
            QVERIFY2(!unbrokenRun(chat.messages()).isEmpty(),
                     qPrintable(contents(chat.messages()).join(' ')));
        }
        QCOMPARE(unbrokenRun(chat.messages()).last(), 0);
        QVERIFY(chat.hasNewer());

        // While the user reads the first messages, a new one comes: it waits in
        // the cache, the window stays where the user is.
        QVERIFY(server_->advanceClock(1000));
        QVERIFY(b_->call("POST", "/messages", textTo(a_->id, QStringLiteral("m130"))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                MessageStore::instance().flush();
                const QList<Message::Row> rows = LocalDB::instance().messagesAfter(
                    chat.key(), chat.messages().first().createdAt, 200);
                return !rows.isEmpty() && rows.last().content == QStringLiteral("m130");
            }(),
            10000);
        QCOMPARE(unbrokenRun(chat.messages()).last(), 0);

        int steps = 0;
        while (chat.hasNewer() && steps++ < 20) {
            chat.loadNewer();
            QVERIFY(chat.messages().size() <= kWindow);
            QVERIFY2(!unbrokenRun(chat.messages()).isEmpty(),
                     qPrintable(contents(chat.messages()).join(' ')));
        }
        QVERIFY(!chat.hasNewer());
        QCOMPARE(unbrokenRun(chat.messages()).first(), kCount);
        QVERIFY(chat.hasMore());  // the older end pages again from here
        ChatSession::setWindowForTests(0);
    }

    // Many messages in one second, as a flood in a group or a burst of
    // forwards makes: pages go by whole seconds and send the cursor's second
    // again, yet paging back reaches the first message. 45 share one second
    // (more than a page), 115 share the newest (more than the server sends at
    // once: all but what does not fit in its largest page).
    void denseSecondsDoNotEndTheHistory() {
        constexpr int kOlder = 20;
        constexpr int kDense = 45;
        constexpr int kDenser = 115;
        QStringList ids;  // oldest first
        for (int i = 0; i < kOlder + kDense + kDenser; ++i) {
            const ServerReply r =
                b_->call("POST", "/messages",
                         textTo(a_->id, QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(r.ok());
            ids << r.obj().value("id").toVariant().toString();
        }
        // Their times are set while the server is stopped.
        const qint64 base = (QDateTime::currentMSecsSinceEpoch() / 1000 - 86400) * 1000;
        auto timeOf = [&](int i) {
            if (i < kOlder) {
                return base + i * 1000;
            }
            if (i < kOlder + kDense) {
                return base + 30'000 + (i - kOlder);
            }
            return base + 40'000 + (i - kOlder - kDense);
        };
        QVERIFY(server_->setMessageTimes(ids, timeOf));

        ChatSession chat(p2pWith(b_->id), nullptr, [this] { return a_->id; });
        chat.open();
        auto page = [&chat](std::optional<qint64> before) {
            bool done = false;
            chat.loadHistory(before).then([&] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        };
        page(std::nullopt);
        for (int pages = 0; chat.hasMore() && pages < 20; ++pages) {
            page(chat.messages().last().createdAt);
        }
        QSet<QString> shown;
        for (const Message &m : chat.messages()) {
            QVERIFY2(!shown.contains(m.id), qPrintable(m.id));
            shown.insert(m.id);
        }
        int ofTheDenser = 0;
        for (int i = 0; i < ids.size(); ++i) {
            if (i < kOlder + kDense) {
                QVERIFY2(shown.contains(ids.at(i)), qPrintable(QString::number(i)));
            } else {
                ofTheDenser += shown.contains(ids.at(i));
            }
        }
        QCOMPARE(ofTheDenser, int(MessageService::kLargestHistoryPage));
        QCOMPARE(chat.messages().last().id, ids.first());
        QVERIFY(!chat.hasMore());
    }

    // Rows queued for one user are not written once another signed in: the
    // cache was emptied for the next user at sign-out.
    void queuedRowsOfThePreviousUserAreDropped() {
        Message m;
        m.id = QStringLiteral("queued_before_sign_out");
        m.conversationId = ConversationItem::p2pKey(b_->id);
        m.fromUser = b_->id;
        m.toUser = a_->id;
        m.createdAt = 1700000000000;
        MessageStore::instance().put(m);
        bool done = false;
        TokenStore::save(b_->token, b_->id).then([&] { done = true; });
        QTRY_VERIFY(done);
        MessageStore::instance().flush();
        QVERIFY(LocalDB::instance().messagesForConversation(m.conversationId).isEmpty());
        // The same write for the user signed in goes through.
        MessageStore::instance().put(m);
        MessageStore::instance().flush();
        QCOMPARE(LocalDB::instance().messagesForConversation(m.conversationId).size(), 1);
    }

    // A message the server refuses turns failed (also after a restart) and
    // goes out when retried.
    void refusedTurnsFailedAndRetrySucceeds() {
        const ServerReply group = b_->call(
            "POST", "/groups", QJsonObject{{"name", "禁言群"}, {"member_ids", QJsonArray{a_->id}}});
        const QString gid = group.obj().value("id").toString();
        QVERIFY(!gid.isEmpty());
        QVERIFY(b_->call("POST", "/groups/" + gid + "/mute-all", QJsonObject{{"mute", true}}).ok());
        ConversationItem item;
        item.id = ConversationItem::groupKey(gid);
        item.kind = QStringLiteral("group");
        item.groupId = gid;

        QString cid;
        {
            ChatSession chat(item, nullptr, [this] { return a_->id; });
            QSignalSpy refused(&chat, &ChatSession::sendRefused);
            cid = chat.sendText(QStringLiteral("能说话吗"), std::nullopt, {})
                      .clientMsgId.value_or(QString());
            QTRY_COMPARE_WITH_TIMEOUT(chat.messages().first().status, int(Message::Failed), 10000);
            QCOMPARE(refused.size(), 1);
            QVERIFY(refused.first().first().toString().contains(QStringLiteral("禁言")));
        }
        restartClient();
        ChatSession chat(item, nullptr, [this] { return a_->id; });
        chat.loadCached();
        QCOMPARE(chat.messages().size(), 1);
        QCOMPARE(chat.messages().first().status, int(Message::Failed));

        QVERIFY(
            b_->call("POST", "/groups/" + gid + "/mute-all", QJsonObject{{"mute", false}}).ok());
        chat.retry(cid);
        QCOMPARE(chat.messages().first().status, int(Message::Sending));
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().first().status, int(Message::Sent), 10000);
        const ServerReply hist = b_->call("GET", "/messages?chat_type=2&group_id=" + gid);
        int found = 0;
        for (const QJsonValue &v : hist.list()) {
            if (v.toObject().value("client_msg_id").toString() == cid) {
                ++found;
            }
        }
        QCOMPARE(found, 1);
        QCOMPARE(MessageStore::instance().unsentCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMessageStore)
#include "test_message_store.moc"

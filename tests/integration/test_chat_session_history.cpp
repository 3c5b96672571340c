// Opening a chat whose cache has holes: messages that came while the program
// was not running never reached the cache. Opened and paged back, the chat
// shows every message the server holds, once each.

#include "dev_server.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/chat_session.h"
#include "state/message_store.h"
#include "test_server_client.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kMessages = 70;

int g_phone = 500;

QString nextPhone() {
    return QStringLiteral("1390001%1").arg(g_phone++, 4, 10, QLatin1Char('0'));
}

}  // namespace

class TestChatSessionHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QTemporaryDir data_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        LocalDB::instance().setDirectoryForTests(data_.path());
    }

    // Which of the server's messages (1 = oldest) the cache holds at the start.
    void pagedChatShowsEveryMessage_data() {
        QTest::addColumn<QList<int>>("cached");
        QList<int> gapBelowPage;  // the newest page overlaps, a hole below it
        QList<int> olderThanPage;
        QList<int> holes;
        QList<int> everything;
        for (int i = 1; i <= kMessages; ++i) {
            if (i <= 10 || i > 50) {
                gapBelowPage << i;
            }
            if (i <= 20) {
                olderThanPage << i;
            }
            if (i % 7 != 0) {
                holes << i;
            }
            everything << i;
        }
        QTest::newRow("hole below the newest page") << gapBelowPage;
        QTest::newRow("cache older than the newest page") << olderThanPage;
        QTest::newRow("single messages missing") << holes;
        QTest::newRow("all cached") << everything;
    }
    void pagedChatShowsEveryMessage() {
        QFETCH(QList<int>, cached);
        ServerTestUser me(*server_, nextPhone());
        ServerTestUser peer(*server_, nextPhone());
        bool saved = false;
        TokenStore::save(me.token, me.id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
        MessageStore::instance().resetForTests();

        // Three messages a second: "before" pages by whole seconds.
        QStringList texts;
        for (int i = 1; i <= kMessages; ++i) {
            texts << QStringLiteral("第%1条").arg(i);
            QVERIFY(peer.call("POST", QStringLiteral("/messages"),
                              QJsonObject{{"chat_type", 1},
                                          {"receiver_id", me.id},
                                          {"msg_type", "text"},
                                          {"content", texts.last()}})
                        .ok());
            if (i % 3 == 0) {
                QVERIFY(server_->advanceClock(1000));
            }
        }
        ConversationItem item;
        item.id = ConversationItem::p2pKey(peer.id);
        item.peerId = peer.id;

        // The cache as an earlier run left it.
        const ServerReply r = me.call("GET", "/messages?chat_type=1&limit=100&peer_id=" + peer.id);
        QList<QJsonObject> all;  // oldest first
        for (const QJsonValue &v : r.list()) {
            all.prepend(v.toObject());
        }
        QCOMPARE(all.size(), kMessages);
        QList<Message> rows;
        for (int n : cached) {
            rows << Message::fromJson(all.at(n - 1));
            rows.last().conversationId = item.id;
        }
        MessageStore::instance().putNow(rows);

        const QString myId = me.id;
        ChatSession chat(item, nullptr, [myId] { return myId; });
        chat.open();
        chat.loadCached();
        auto load = [&chat](std::optional<qint64> beforeMs) {
            bool done = false;
            chat.loadHistory(beforeMs).then([&done] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        };
        load(std::nullopt);
        for (int page = 0; chat.hasMore() && page < 20; ++page) {
            load(chat.messages().last().createdAt);
        }
        QStringList shown;
        for (const Message &m : chat.messages()) {
            shown.prepend(m.content.value_or(QString()));
        }
        QCOMPARE(shown, texts);
        chat.close();
    }
};

QTEST_GUILESS_MAIN(TestChatSessionHistory)
#include "test_chat_session_history.moc"

// Jumping to the first message of a chat, or to a day, against the dev
// server, which pages back only: the chat lands on the right message, and
// scrolling down from there (newer ones from the cache) and up (older ones
// from the server) shows what paging back from the newest shows, with no gap
// and no repeat. A cancelled or failed jump leaves the chat as it was.

#include "dev_server.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/chat_session.h"
#include "state/message_store.h"
#include "test_server_client.h"
#include "utils/time_display.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// m000..m299 over days 0..4 (the calendar days the chat shows): day 0 m000-m059, day 1 m060-m199
// with m070-m189 in one second (more than the server's largest page), day 2
// none, day 3 m200-m289, day 4 m290-m299.
constexpr int kMessages = 300;
constexpr int kDaysBack = 10;  // day 0 is this many days before today

QString textOf(int i) {
    return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
}

qint64 dayStart(int day) {
    return displayDayStartMs(displayDayOf(TimeDisplay::nowMs()).addDays(day - kDaysBack));
}

qint64 timeOf(int i) {
    const qint64 minute = 60'000;
    const qint64 hour = 60 * minute;
    if (i < 60) {
        return dayStart(0) + 9 * hour + i * minute;
    }
    if (i < 70) {
        return dayStart(1) + 9 * hour + (i - 60) * minute;
    }
    if (i < 190) {
        return dayStart(1) + 12 * hour + (i - 70);  // one second, a millisecond apart
    }
    if (i < 200) {
        return dayStart(1) + 15 * hour + (i - 190) * minute;
    }
    if (i < 290) {
        return dayStart(3) + 8 * hour + (i - 200) * minute;
    }
    return dayStart(4) + 20 * hour + (i - 290) * minute;
}

QStringList contents(const QList<Message> &messages) {
    QStringList out;
    for (const Message &m : messages) {
        out << m.content.value_or(QString());
    }
    return out;
}

}  // namespace

class TestChatJump : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QTemporaryDir data_;
    std::unique_ptr<ServerTestUser> me_;
    std::unique_ptr<ServerTestUser> peer_;
    QStringList reference_;  // what paging back from the newest shows, newest first

    ConversationItem item() const {
        ConversationItem it;
        it.id = ConversationItem::p2pKey(peer_->id);
        it.kind = QStringLiteral("p2p");
        it.peerId = peer_->id;
        return it;
    }

    std::unique_ptr<ChatSession> openChat() {
        const QString myId = me_->id;
        auto chat = std::make_unique<ChatSession>(item(), nullptr, [myId] { return myId; });
        chat->open();
        chat->loadCached();
        load(*chat, std::nullopt);
        return chat;
    }

    static void load(ChatSession &chat, std::optional<qint64> before) {
        bool done = false;
        chat.loadHistory(before).then([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    }

    static ChatSession::JumpResult jump(ChatSession &chat, std::optional<qint64> day) {
        bool done = false;
        ChatSession::JumpResult out;
        chat.jumpTo(day).then([&](const ChatSession::JumpResult &r) {
            out = r;
            done = true;
        });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 30000); }();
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
        me_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13900070001"));
        peer_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13900070002"));
        bool saved = false;
        TokenStore::save(me_->token, me_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
        MessageStore::instance().resetForTests();

        QStringList ids;
        for (int i = 0; i < kMessages; ++i) {
            ServerTestUser &from = i % 3 == 0 ? *me_ : *peer_;
            const QString to = i % 3 == 0 ? peer_->id : me_->id;
            const ServerReply r = from.call("POST", "/messages",
                                            QJsonObject{{"chat_type", 1},
                                                        {"receiver_id", to},
                                                        {"msg_type", "text"},
                                                        {"content", textOf(i)}});
            QVERIFY(r.ok());
            ids << r.obj().value("id").toVariant().toString();
        }
        // Their times are set while the server is stopped.
        QVERIFY(server_->setMessageTimes(ids, timeOf));

        // The way a user scrolling up sees the chat.
        std::unique_ptr<ChatSession> chat = openChat();
        for (int pages = 0; chat->hasMore() && pages < 40; ++pages) {
            load(*chat, chat->messages().last().createdAt);
        }
        QVERIFY(!chat->hasMore());
        reference_ = contents(chat->messages());
        QCOMPARE(reference_.first(), textOf(kMessages - 1));
        QCOMPARE(reference_.last(), textOf(0));
    }

    void init() {
        // Every jump builds its run in the cache itself.
        QVERIFY(MessageStore::instance().clearAll() != LocalDB::kFailed);
    }

    // The day (none: the first message) and where the jump lands.
    void landsOnTheTargetAndScrollsBothWays_data() {
        QTest::addColumn<std::optional<qint64>>("day");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("olderLeft");
        QTest::newRow("first message") << std::optional<qint64>() << textOf(0) << false;
        QTest::newRow("a day behind a dense second")
            << std::optional<qint64>(dayStart(1)) << textOf(60) << true;
        QTest::newRow("a day without messages: the next one")
            << std::optional<qint64>(dayStart(2)) << textOf(200) << true;
        QTest::newRow("a day the open chat holds")
            << std::optional<qint64>(dayStart(4)) << textOf(290) << true;
        QTest::newRow("before the first message")
            << std::optional<qint64>(dayStart(-3)) << textOf(0) << false;
    }
    void landsOnTheTargetAndScrollsBothWays() {
        QFETCH(std::optional<qint64>, day);
        QFETCH(QString, target);
        QFETCH(bool, olderLeft);
        std::unique_ptr<ChatSession> chat = openChat();
        QSignalSpy progress(chat.get(), &ChatSession::jumpProgress);
        const ChatSession::JumpResult r = jump(*chat, day);
        QCOMPARE(int(r.outcome), int(ChatSession::Jump::Shown));
        const int at = chat->indexOf(r.messageId);
        QVERIFY(at >= 0);
        QCOMPARE(chat->messages().at(at).content.value_or(QString()), target);
        QVERIFY(!chat->loading());
        QCOMPARE(chat->hasMore(), olderLeft);
        if (progress.size() > 1) {
            QVERIFY(progress.first().first().toInt() < progress.last().first().toInt());
        }

        // Down to the newest, from the cache.
        for (int steps = 0; chat->hasNewer() && steps < 20; ++steps) {
            chat->loadNewer();
        }
        QVERIFY(!chat->hasNewer());
        const QStringList down = contents(chat->messages());
        QCOMPARE(down, reference_.mid(0, down.size()));
        QVERIFY(down.size() > reference_.indexOf(target));  // down from the target at least
        // Up to the first, from the server.
        for (int pages = 0; chat->hasMore() && pages < 40; ++pages) {
            load(*chat, chat->messages().last().createdAt);
        }
        QCOMPARE(contents(chat->messages()), reference_);
    }

    void aDayAfterTheNewestLeavesTheChat() {
        std::unique_ptr<ChatSession> chat = openChat();
        const QStringList before = contents(chat->messages());
        const ChatSession::JumpResult r = jump(*chat, dayStart(5));
        QCOMPARE(int(r.outcome), int(ChatSession::Jump::NothingAfter));
        QCOMPARE(contents(chat->messages()), before);
        QVERIFY(!chat->hasNewer());
        QVERIFY(chat->hasMore());
    }

    // Stopped after the first page: by the user, by closing the chat, or by
    // the server going away. The window and its state stay as they were; a
    // later jump goes through.
    void stoppedMidWayLeavesTheChat_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << QStringLiteral("cancel");
        QTest::newRow("chat closed") << QStringLiteral("close");
        QTest::newRow("server gone") << QStringLiteral("server");
    }
    void stoppedMidWayLeavesTheChat() {
        QFETCH(QString, how);
        std::unique_ptr<ChatSession> chat = openChat();
        const QStringList before = contents(chat->messages());
        const bool hadMore = chat->hasMore();
        connect(chat.get(), &ChatSession::jumpProgress, this, [&](int) {
            if (how == QLatin1String("cancel")) {
                chat->cancelJump();
            } else if (how == QLatin1String("close")) {
                chat->close();
            } else if (server_->isRunning()) {
                server_->stop();
            }
        });
        const ChatSession::JumpResult r = jump(*chat, std::nullopt);
        QCOMPARE(int(r.outcome),
                 int(how == QLatin1String("server") ? ChatSession::Jump::Failed
                                                    : ChatSession::Jump::Cancelled));
        QCOMPARE(contents(chat->messages()), before);
        QCOMPARE(chat->hasMore(), hadMore);
        QVERIFY(!chat->hasNewer());
        QVERIFY(!chat->loading());
        QVERIFY(!chat->jumping());
        if (how == QLatin1String("server")) {
            QVERIFY(server_->restart());
        }
        if (how != QLatin1String("close")) {
            disconnect(chat.get(), &ChatSession::jumpProgress, this, nullptr);
            const ChatSession::JumpResult again = jump(*chat, std::nullopt);
            QCOMPARE(int(again.outcome), int(ChatSession::Jump::Shown));
            QCOMPARE(chat->messages().last().content.value_or(QString()), textOf(0));
        }
    }
};

QTEST_GUILESS_MAIN(TestChatJump)
#include "test_chat_jump.moc"

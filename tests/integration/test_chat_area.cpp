// The open chat's controller against the dev server, with the server's own
// events and scripted ones.

#include "dev_server.h"
#include "pages/desktop/desktop_chat_area.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "test_server_client.h"
#include "utils/async.h"
#include "utils/time_display.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int g_phone = 100;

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
    item.name = QStringLiteral("对方");
    return item;
}

ChatScrollHooks hooksAt(int *fromBottom) {
    ChatScrollHooks h;
    h.distanceFromBottom = [fromBottom] { return *fromBottom; };
    h.distanceFromTop = [] { return 5000; };
    return h;
}

QJsonObject incoming(const QString &id, const QString &from, const QString &to, qint64 at,
                     const QJsonObject &extra = {}) {
    QJsonObject o{{"id", id},           {"from_user", from}, {"to_user", to},   {"chat_type", 1},
                  {"msg_type", "text"}, {"content", "嗨"},   {"created_at", at}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        o.insert(it.key(), it.value());
    }
    return o;
}

Message incomingMessage(const QString &id, const QString &from, qint64 at) {
    Message m;
    m.id = id;
    m.fromUser = from;
    m.content = QStringLiteral("嗨");
    m.createdAt = at;
    return m;
}

}  // namespace

class TestChatArea : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QTemporaryDir data_;
    std::unique_ptr<ServerTestUser> a_;  // the signed-in user of this client
    std::unique_ptr<ServerTestUser> b_;  // the peer

    // A fresh pair of users; A becomes this client's session.
    void signInPair() {
        a_ = std::make_unique<ServerTestUser>(*server_, nextPhone());
        b_ = std::make_unique<ServerTestUser>(*server_, nextPhone());
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty());
        bool done = false;
        TokenStore::save(a_->token, a_->id).then([&] { done = true; });
        QTRY_VERIFY(done);
    }
    // B sends `n` texts to A, one server second apart (history pages by seconds).
    QStringList bSends(int n, const QString &prefix = QStringLiteral("消息")) {
        QStringList ids;
        for (int i = 0; i < n; ++i) {
            server_->advanceClock(1000);
            const ServerReply r =
                b_->call("POST", "/messages", textTo(a_->id, prefix + QString::number(i)));
            ids << r.obj().value("id").toString();
        }
        return ids;
    }
    static void waitIdle(DesktopChatArea &area) {
        QTRY_VERIFY_WITH_TIMEOUT(!area.loading(), 10000);
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        LocalDB::instance().setDirectoryForTests(data_.path());
    }
    void init() {
        DesktopChatArea::resetForTests();
        TimeDisplay::setNowProvider({});
        signInPair();
    }
    void cleanup() {
        bool done = false;
        WsClient::instance().disconnect().then([&] { done = true; });
        QTRY_VERIFY(done);
        TimeDisplay::setNowProvider({});
    }

    void dividerOnFirstSecondAndUnchangedOpenings() {
        bSends(3, "旧");
        const ConversationItem item = p2pWith(b_->id);
        // Our clock stands between the old and the new messages (the server's
        // clock was moved ahead).
        const ServerReply hist = a_->call("GET", "/messages?chat_type=1&peer_id=" + b_->id);
        const qint64 lastOld =
            qint64(hist.list().first().toObject().value("created_at").toDouble());
        QVERIFY(lastOld > 0);
        TimeDisplay::setNowProvider([lastOld] { return lastOld + 1; });
        {
            DesktopChatArea first(item);
            first.open();
            waitIdle(first);
            QCOMPARE(first.messages().size(), 3);
            QCOMPARE(first.dividerInsertIdx(), -1);  // first opening in this process
        }
        const QStringList fresh = bSends(2, "新");
        const ServerReply now = a_->call("GET", "/messages?chat_type=1&peer_id=" + b_->id);
        const qint64 newest = qint64(now.list().first().toObject().value("created_at").toDouble());
        TimeDisplay::setNowProvider([newest] { return newest + 1; });
        {
            DesktopChatArea second(item);
            second.open();
            waitIdle(second);
            QCOMPARE(second.messages().size(), 5);
            QCOMPARE(second.dividerInsertIdx(), 2);  // above the two new ones
            QCOMPARE(second.messages().at(1).id, fresh.first());
        }
        DesktopChatArea third(item);
        third.open();
        waitIdle(third);
        QCOMPARE(third.dividerInsertIdx(), -1);  // nothing new since the second opening
    }

    // The divider marks what others wrote since the last look and since my own
    // latest message: never above a message of mine.
    void dividerNeverAboveMyOwnMessage() {
        bSends(2, "旧");
        const ConversationItem item = p2pWith(b_->id);
        auto newestAt = [this] {
            const ServerReply r = a_->call("GET", "/messages?chat_type=1&peer_id=" + b_->id);
            return qint64(r.list().first().toObject().value("created_at").toDouble());
        };
        auto openAt = [&](qint64 now) {
            TimeDisplay::setNowProvider([now] { return now; });
            auto area = std::make_unique<DesktopChatArea>(item);
            area->open();
            waitIdle(*area);
            return area;
        };
        openAt(newestAt() + 1);  // the first look

        // I wrote (from another device), then the peer answered twice.
        server_->advanceClock(1000);
        const QString mine =
            a_->call("POST", "/messages", textTo(b_->id, "我的")).obj().value("id").toString();
        const QStringList fresh = bSends(2, "新");
        auto second = openAt(newestAt() + 1);
        QCOMPARE(second->messages().size(), 5);
        QCOMPARE(second->messages().at(2).id, mine);
        QCOMPARE(second->dividerInsertIdx(), 2);  // below mine, above the peer's two
        QCOMPARE(second->messages().at(1).id, fresh.first());
        second.reset();

        // Only I wrote since: nothing is new.
        server_->advanceClock(1000);
        a_->call("POST", "/messages", textTo(b_->id, "又是我"));
        QCOMPARE(openAt(newestAt() + 1)->dividerInsertIdx(), -1);
    }

    void cachedPageReplacedByServerPageSharingNoId() {
        const ConversationItem item = p2pWith(b_->id);
        QList<Message::Row> rows;
        for (int i = 0; i < 50; ++i) {
            Message::Row r;
            r.id = QStringLiteral("cached_%1").arg(i);
            r.conversationId = item.id;
            r.fromUser = b_->id;
            r.toUser = a_->id;
            r.content = QStringLiteral("缓存");
            r.createdAt = 1000000000000LL + i;
            rows << r;
        }
        QVERIFY(LocalDB::instance().upsertMessages(rows));
        const QStringList sent = bSends(35);
        DesktopChatArea area(item);
        area.open();
        QTRY_COMPARE(area.messages().size(), 50);  // the cache first
        waitIdle(area);
        QCOMPARE(area.messages().size(), 30);
        for (const Message &m : area.messages()) {
            QVERIFY2(!m.id.startsWith("cached_"), qPrintable(m.id));
        }
        QCOMPARE(area.messages().first().id, sent.last());
        QVERIFY(area.hasMore());
        startDetached(area.loadHistory(area.messages().last().createdAt));
        waitIdle(area);
        QCOMPARE(area.messages().size(), 35);
    }

    void emptyPageBackStopsPaging() {
        bSends(3);
        DesktopChatArea area(p2pWith(b_->id));
        area.open();
        waitIdle(area);
        QCOMPARE(area.messages().size(), 3);
        QVERIFY(area.hasMore());
        startDetached(area.loadHistory(area.messages().last().createdAt));
        waitIdle(area);
        QVERIFY(!area.hasMore());
        const int requests = area.historyRequestsForTests();
        int fromBottom = 0;
        area.setScrollHooks(hooksAt(&fromBottom));
        ChatScrollHooks top = hooksAt(&fromBottom);
        top.distanceFromTop = [] { return 0; };
        area.setScrollHooks(top);
        area.onScroll();  // at the oldest end: no further page
        QCOMPARE(area.historyRequestsForTests(), requests);
    }

    void echoWithSameClientIdReplacesPending() {
        bool connected = false;
        WsClient::instance().connect().then([&] { connected = true; });
        QTRY_VERIFY(connected);
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
        DesktopChatArea area(p2pWith(b_->id));
        area.open();
        waitIdle(area);
        const QString cid = MessageService::newClientMsgId();
        Message pending;
        pending.id = QStringLiteral("tmp_") + cid;
        pending.clientMsgId = cid;
        pending.fromUser = a_->id;
        pending.toUser = b_->id;
        pending.content = QStringLiteral("回声");
        pending.status = Message::Sending;
        pending.createdAt = QDateTime::currentMSecsSinceEpoch();
        area.insertPending(pending);
        SendOptions opts;
        opts.clientMsgId = cid;
        bool sent = false;
        MessageService::send(QStringLiteral("回声"), QStringLiteral("text"), b_->id, opts)
            .then([&](const QJsonObject &) { sent = true; });
        QTRY_VERIFY(sent);
        QTRY_VERIFY(area.indexOfMessage(pending.id) < 0);
        QCOMPARE(area.messages().size(), 1);
        QCOMPARE(area.messages().first().clientMsgId.value_or(QString()), cid);
        QCOMPARE(area.messages().first().status, int(Message::Sent));
    }

    void retryResendsUnderTheSameClientId() {
        DesktopChatArea area(p2pWith(b_->id));
        area.open();
        waitIdle(area);
        const QString cid = MessageService::newClientMsgId();
        Message failed;
        failed.id = QStringLiteral("tmp_") + cid;
        failed.clientMsgId = cid;
        failed.fromUser = a_->id;
        failed.toUser = b_->id;
        failed.content = QStringLiteral("重发");
        failed.status = Message::Failed;
        area.insertPending(failed);
        startDetached(area.retry(cid));
        QCOMPARE(area.messages().first().status, int(Message::Sending));
        QTRY_COMPARE(area.messages().first().status, int(Message::Sent));
        const QString id = area.messages().first().id;
        QVERIFY(!id.startsWith("tmp_"));
        const ServerReply hist = b_->call("GET", "/messages?chat_type=1&peer_id=" + a_->id);
        bool found = false;
        for (const QJsonValue &v : hist.list()) {
            if (v.toObject().value("id").toString() == id) {
                found = true;
                QCOMPARE(v.toObject().value("client_msg_id").toString(), cid);
            }
        }
        QVERIFY(found);
    }

    void repeatedGroupReceiptCountsOnce() {
        ConversationItem item;
        item.id = QStringLiteral("group:g1");
        item.kind = QStringLiteral("group");
        item.groupId = QStringLiteral("g1");
        DesktopChatArea area(item);
        Message mine;
        mine.id = QStringLiteral("m1");
        mine.fromUser = a_->id;
        area.insertPending(mine);
        const QJsonObject receipt{
            {"message_ids", QJsonArray{"m1"}}, {"reader_id", "r1"}, {"chat_type", 2}};
        area.onWs("message_read", receipt);
        area.onWs("message_read", receipt);
        QCOMPARE(area.messages().first().readCount, 1);
        area.onWs("message_read", QJsonObject{{"message_ids", QJsonArray{1, "m1"}},
                                              {"reader_id", "r2"},
                                              {"chat_type", "2"}});
        QCOMPARE(area.messages().first().readCount, 2);
        area.onWs("message_read",
                  QJsonObject{{"message_ids", "m1"}, {"reader_id", "r3"}, {"chat_type", 2}});
        QCOMPARE(area.messages().first().readCount, 2);  // not a list: ignored
    }

    void messagesOfOtherChatsIgnored_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("from the peer") << "PEER"
                                       << "ME" << QJsonObject{} << true;
        QTest::newRow("from the peer, no receiver") << "PEER"
                                                    << "" << QJsonObject{} << true;
        QTest::newRow("mine to the peer") << "ME"
                                          << "PEER" << QJsonObject{} << true;
        QTest::newRow("another chat") << "u_other"
                                      << "ME" << QJsonObject{} << false;
        QTest::newRow("peer to someone else") << "PEER"
                                              << "u_other" << QJsonObject{} << false;
        QTest::newRow("carries a group id") << "PEER"
                                            << "ME" << QJsonObject{{"group_id", "g9"}} << false;
        QTest::newRow("group chat type") << "PEER"
                                         << "ME" << QJsonObject{{"chat_type", 2}} << false;
    }
    void messagesOfOtherChatsIgnored() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QJsonObject, extra);
        QFETCH(bool, accepted);
        auto who = [&](const QString &s) { return s == "PEER" ? b_->id : s == "ME" ? a_->id : s; };
        DesktopChatArea area(p2pWith(b_->id));
        const int reads = area.markReadCount();
        QJsonObject data = incoming("x1", who(from), who(to), 1700000000000, extra);
        if (to.isEmpty()) {
            data.remove("to_user");
        }
        area.onWs("new_message", data);
        QCOMPARE(area.messages().size(), accepted ? 1 : 0);
        QCOMPARE(area.markReadCount(), reads + (accepted ? 1 : 0));
    }

    void badgeCountsWhileScrolledUp() {
        DesktopChatArea area(p2pWith(b_->id));
        int fromBottom = 900;
        area.setScrollHooks(hooksAt(&fromBottom));
        area.onScroll();
        QVERIFY(!area.atBottom());
        for (int i = 0; i < 3; ++i) {
            area.onWs("new_message",
                      incoming(QStringLiteral("n%1").arg(i), b_->id, a_->id, 1700000000000 + i));
        }
        // My own message from another device does not count.
        area.onWs("new_message", incoming("n_mine", a_->id, b_->id, 1700000000100));
        QCOMPARE(area.unseenCount(), 3);
        fromBottom = 150;  // within 200 px counts as the newest end
        area.onScroll();
        QVERIFY(area.atBottom());
        QCOMPARE(area.unseenCount(), 0);
    }

    void typingShowsThreeSecondsAndRestarts() {
        DesktopChatArea area(p2pWith(b_->id));
        area.timings().typingShown = std::chrono::milliseconds(300);
        area.onWs("typing", QJsonObject{{"from", "u_other"}});
        QVERIFY(!area.typing());
        QElapsedTimer clock;
        clock.start();
        area.onWs("typing", QJsonObject{{"from", b_->id}});
        QVERIFY(area.typing());
        QTest::qWait(200);
        area.onWs("typing", QJsonObject{{"from", b_->id}});  // restarts the wait
        QTest::qWait(150);
        QVERIFY2(area.typing() || clock.elapsed() >= 500, "the second notice restarts the timer");
        QTRY_VERIFY(!area.typing());
    }

    void reconnectionReloadsOnceAndReportsRead() {
        bool connected = false;
        WsClient::instance().connect().then([&] { connected = true; });
        QTRY_VERIFY(connected);
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
        bSends(2);
        DesktopChatArea area(p2pWith(b_->id));
        area.open();
        waitIdle(area);
        const int requests = area.historyRequestsForTests();
        const int reads = area.markReadCount();
        bool down = false;
        WsClient::instance().disconnect().then([&] { down = true; });
        QTRY_VERIFY(down);
        bSends(1, "断线时");
        connected = false;
        WsClient::instance().connect().then([&] { connected = true; });
        QTRY_VERIFY(connected);
        QTRY_COMPARE(area.markReadCount(), reads + 1);
        QCOMPARE(area.historyRequestsForTests(), requests + 1);
        QCOMPARE(area.messages().size(), 3);
        QCOMPARE(area.seenConnectSeq(), WsClient::instance().connectSeq());
    }

    void groupSenderInfoNamesAndRoles() {
        const ServerReply g =
            b_->call("POST", "/groups",
                     QJsonObject{{"name", "周末爬山"}, {"member_ids", QJsonArray{a_->id}}});
        const QString gid = g.obj().value("id").toString();
        QVERIFY(!gid.isEmpty());
        const QString said = b_->call("POST", "/messages",
                                      QJsonObject{{"chat_type", 2},
                                                  {"group_id", gid},
                                                  {"msg_type", "text"},
                                                  {"content", "出发"}})
                                 .obj()
                                 .value("id")
                                 .toString();
        ConversationItem item;
        item.id = ConversationItem::groupKey(gid);
        item.kind = "group";
        item.groupId = gid;
        item.name = QStringLiteral("周末爬山");
        DesktopChatArea area(item);
        area.open();
        waitIdle(area);
        QTRY_COMPARE(area.memberCount(), 2);
        QCOMPARE(area.myRole(), 0);  // B owns the group
        const int at = area.indexOfMessage(said);
        QVERIFY(at >= 0);
        const Message &m = area.messages().at(at);
        QCOMPARE(area.senderName(m), b_->user.value("nickname").toString());
        QVERIFY(!area.isMine(m));
        // Events for this group are taken, those for another group are not.
        area.onWs("new_message", QJsonObject{{"id", "gx"},
                                             {"from_user", b_->id},
                                             {"chat_type", 2},
                                             {"group_id", "other"},
                                             {"created_at", 1}});
        QCOMPARE(area.indexOfMessage("gx"), -1);
        Message mention;
        mention.fromUser = b_->id;
        mention.mentions = QStringList{"all"};
        QVERIFY(area.mentionsMe(mention));
        mention.mentions = QStringList{a_->id};
        QVERIFY(area.mentionsMe(mention));
        mention.fromUser = a_->id;
        QVERIFY(!area.mentionsMe(mention));  // never my own
    }

    void recallAndDeletionRewriteQuotes() {
        DesktopChatArea area(p2pWith(b_->id));
        Message first = incomingMessage("q1", b_->id, 1700000000000);
        Message reply = incomingMessage("q2", b_->id, 1700000001000);
        reply.replyTo = QJsonObject{{"id", "q1"}, {"content", "原话"}, {"kind", "image"}};
        Message other = incomingMessage("q3", b_->id, 1700000002000);
        other.replyTo = QJsonObject{{"id", "q9"}, {"content", "别的"}};
        for (const Message &m : {first, reply, other}) {
            area.insertPending(m);
        }
        area.onWs("message_recalled", QJsonObject{{"id", "q1"}});
        QVERIFY(area.messages().at(area.indexOfMessage("q1")).recalled);
        const QJsonObject quote = *area.messages().at(area.indexOfMessage("q2")).replyTo;
        QCOMPARE(quote.value("content").toString(), QStringLiteral("消息已撤回"));
        QCOMPARE(quote.value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(area.messages().at(area.indexOfMessage("q3")).replyTo->value("content").toString(),
                 QStringLiteral("别的"));
        area.onWs("message_both_deleted", QJsonObject{{"id", "q1"}});
        QCOMPARE(area.indexOfMessage("q1"), -1);
        QCOMPARE(area.messages().at(area.indexOfMessage("q2")).replyTo->value("content").toString(),
                 QStringLiteral("消息已删除"));
        area.onWs("message_admin_deleted", QJsonObject{{"id", 3}});  // unknown id: nothing
        QCOMPARE(area.messages().size(), 2);
        QVERIFY(LocalDB::instance().deletedMessageIds(area.convId()).contains("q1"));
    }

    void quoteFarBackFoundOrGivenUp() {
        const QStringList ids = bSends(330, "第");
        DesktopChatArea area(p2pWith(b_->id));
        area.open();
        waitIdle(area);
        QCOMPARE(area.messages().size(), 30);
        const QString target = ids.at(ids.size() - 1 - 200);  // 200 messages back
        const int before = area.historyRequestsForTests();
        bool done = false;
        area.scrollToMsg(target).then([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(area.indexOfMessage(target) >= 0);
        QVERIFY(area.historyRequestsForTests() - before <= 10);
        // An id that is nowhere: ten pages at most, then silence.
        const int again = area.historyRequestsForTests();
        done = false;
        area.scrollToMsg(QStringLiteral("no-such-id")).then([&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(area.historyRequestsForTests() - again <= 10);
        QVERIFY(area.messages().size() <= 30 + 7 * 30 + 10 * 30);
    }
};

QTEST_MAIN(TestChatArea)
#include "test_chat_area.moc"

// The conversation list against a scripted server: events the real server
// cannot be made to send (duplicates, old or odd timestamps, other devices),
// refusals of the list actions, and the refresh rules.

#include "platform/app_paths.h"
#include "platform/desktop_notify.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Reply = ScriptedHttpServer::Reply;

namespace {

constexpr qint64 kT0 = 1'700'000'000'000;  // ms

struct Outcome {
    bool done = false;
    bool failed = false;
    QString msg;
};

// Runs a task on the event loop until it completes.
template <typename T>
Outcome run(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = std::make_shared<Outcome>();
    auto onError = [out](const std::exception &e) {
        out->failed = true;
        if (auto *api = dynamic_cast<const ApiException *>(&e)) {
            out->msg = api->msg();
        }
        out->done = true;
    };
    if constexpr (std::is_void_v<T>) {
        task.then([out] { out->done = true; }, onError);
    } else {
        task.then([out](const T &) { out->done = true; }, onError);
    }
    if (!QTest::qWaitFor([&] { return out->done; }, timeoutMs)) {
        out->msg = QStringLiteral("did not complete");
    }
    return *out;
}

QJsonObject conv(const QString &id, const QString &peer, const QString &name, qint64 lastTimeMs,
                 int unread = 0) {
    return QJsonObject{{"id", id},
                       {"kind", "p2p"},
                       {"peer_id", peer},
                       {"name", name},
                       {"last_time", double(lastTimeMs)},
                       {"unread", unread}};
}

QJsonObject group(const QString &gid, const QString &name, qint64 lastTimeMs) {
    return QJsonObject{{"id", QString(QStringLiteral("group:") + gid)},
                       {"kind", "group"},
                       {"group_id", gid},
                       {"name", name},
                       {"last_time", double(lastTimeMs)}};
}

QByteArray envelope(const QJsonValue &data) {
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", data}, {"msg", "ok"}})
        .toJson(QJsonDocument::Compact);
}

// The server side of these tests: answers from plain fields, counts what it saw.
struct FakeServer {
    QJsonArray conversations;
    QJsonArray friends;
    QSet<QByteArray> refused;  // "POST /conversations/k/pin": answered with code 4003
    bool conversationsDown = false;
    bool conversationsHang = false;  // the list request gets no answer
    QJsonArray laterConversations;   // joins the list once one list has been answered
    int conversationGets = 0;
    QList<QByteArray> seen;  // "METHOD /path" without the base

    Reply handle(const ScriptedHttpServer::Request &r) {
        QByteArray path = r.path();
        path.replace("/api/v1", "");
        // Keys travel as one escaped path segment; compare them decoded.
        path = QByteArray::fromPercentEncoding(path);
        const QByteArray line = r.method + ' ' + path;
        seen.append(line);
        if (refused.contains(line)) {
            return Reply::json(
                200, QByteArrayLiteral("{\"code\":4003,\"msg\":\"无权操作\",\"data\":null}"));
        }
        if (line == "GET /conversations") {
            ++conversationGets;
            if (conversationsHang) {
                return Reply::hang();
            }
            if (conversationsDown) {
                return Reply::json(
                    200, QByteArrayLiteral("{\"code\":5001,\"msg\":\"服务繁忙\",\"data\":null}"));
            }
            const QByteArray body = envelope(conversations);
            for (const QJsonValue &v : std::as_const(laterConversations)) {
                conversations.append(v);
            }
            laterConversations = {};
            return Reply::json(200, body);
        }
        if (line == "GET /friends") {
            return Reply::json(200, envelope(friends));
        }
        return Reply::json(200, envelope(QJsonValue()));
    }
    int count(const QByteArray &line) const { return int(seen.count(line)); }
};

}  // namespace

class TestConversationState : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    FakeServer fake_;
    std::unique_ptr<ScriptedHttpServer> http_;
    std::unique_ptr<ConversationState> state_;
    int flashes_ = 0;

    void signIn(const QString &uid) {
        const Outcome o = run(TokenStore::save(QStringLiteral("tok"), uid));
        QVERIFY(o.done && !o.failed);
    }

    // A bound state whose list holds the fake server's conversations.
    void loaded() {
        state_->bindWs(WsClient::instance());
        QVERIFY(run(state_->refresh()).done);
        QTRY_VERIFY(!state_->refreshInFlight());
    }

    void feed(const QString &type, const QJsonObject &data) {
        WsClient::instance().injectFrameForTests(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}, {"data", data}})
                                  .toJson(QJsonDocument::Compact)));
    }

    static QJsonObject msg(const QString &id, const QString &from, const QString &to,
                           const QJsonValue &createdAt,
                           const QString &content = QStringLiteral("hi")) {
        QJsonObject o{{"chat_type", 1},
                      {"sender_id", from},
                      {"receiver_id", to},
                      {"id", id},
                      {"content", content}};
        if (!createdAt.isUndefined()) {
            o.insert("created_at", createdAt);
        }
        return o;
    }

    const ConversationItem &item(const QString &key) {
        const ConversationItem *c = state_->find(key);
        Q_ASSERT(c);
        return *c;
    }

    QStringList order() const {
        QStringList out;
        for (const auto &c : state_->items()) {
            out << c.id;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        TokenStore::setKeychainEnabledForTests(false);
        DesktopNotify::setAttentionHook([this] { ++flashes_; });
        http_ = std::make_unique<ScriptedHttpServer>(
            [this](const ScriptedHttpServer::Request &r) { return fake_.handle(r); });
        QVERIFY(http_->listen());
        AppConfig::instance().setServerUrl(QUrl(http_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
    }

    void cleanupTestCase() {
        DesktopNotify::resetForTests();
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void init() {
        fake_ = FakeServer{};
        fake_.conversations = QJsonArray{
            conv("p2p:me:u1", "u1", "Alice", kT0 + 3000, 0),
            conv("p2p:me:u2", "u2", "Bob", kT0 + 2000, 0),
            group("g1", "项目组", kT0 + 1000),
        };
        QJsonObject muted = conv("p2p:me:u4", "u4", "Dan", kT0, 0);
        muted.insert("muted", true);
        fake_.conversations.append(muted);
        flashes_ = 0;
        LocalDB::instance().clearAllConversations();
        Preferences::store().clear();
        signIn(QStringLiteral("me"));
        state_ = std::make_unique<ConversationState>();
    }

    void cleanup() {
        if (state_) {
            // A follow-up refresh may start right after one ends; let the
            // state settle so no request outlives it.
            for (int settled = 0; settled < 3; ++settled) {
                QTRY_VERIFY(!state_->refreshInFlight());
                QTest::qWait(20);
            }
        }
        state_.reset();
    }

    // ---- refresh ----

    void refreshOrdersAndCarriesRemarksAndDrafts() {
        QJsonObject pinned = conv("p2p:me:u3", "u3", "Carol", kT0 - 5000);
        pinned.insert("pinned", true);
        fake_.conversations.append(pinned);
        fake_.conversations.append(QJsonObject{{"id", "p2p:me:u6"}, {"peer_id", "u6"}});  // no time
        fake_.conversations.append(conv("p2p:me:u5", "u5", "Eve", kT0 + 3000));  // ties Alice
        fake_.friends = QJsonArray{QJsonObject{{"id", "u1"}, {"remark", "老同学"}},
                                   QJsonObject{{"friend_id", 2}, {"remark", "Bobby"}},
                                   QJsonObject{{"id", "u5"}, {"remark", ""}}};
        loaded();
        QCOMPARE(order(), (QStringList{"p2p:me:u3", "p2p:me:u1", "p2p:me:u5", "p2p:me:u2",
                                       "group:g1", "p2p:me:u4", "p2p:me:u6"}));
        QCOMPARE(item("p2p:me:u1").name, QStringLiteral("老同学"));
        QCOMPARE(item("p2p:me:u5").name, QStringLiteral("Eve"));

        // A draft typed locally survives a refresh whose server copy has none.
        state_->setDraft(QString(), QStringLiteral("u2"), QStringLiteral("还没写完"));
        state_->setDraft(QStringLiteral("g1"), QString(), QStringLiteral("   "));
        QVERIFY(run(state_->refresh()).done);
        QCOMPARE(state_->draftFor(QString(), QStringLiteral("u2")).value_or(QString()),
                 QStringLiteral("还没写完"));
        QVERIFY(!state_->draftFor(QStringLiteral("g1"), QString()).has_value());
        QCOMPARE(state_->lastAppliedAt(QStringLiteral("p2p:me:u1")).value_or(0), kT0 + 3000);
    }

    void refreshIsSingleFlightWithOneFollowUp() {
        loaded();
        const int before = fake_.conversationGets;
        int followUpEvents = 0;
        // While the follow-up runs, another message arrives: it must not cause a third.
        connect(state_.get(), &ConversationState::changed, this, [&] {
            if (state_->loading() && fake_.conversationGets == before + 1 && followUpEvents == 0) {
                ++followUpEvents;
                feed(QStringLiteral("new_message"),
                     msg(QStringLiteral("m-late"), QStringLiteral("u2"), QStringLiteral("me"),
                         double(kT0 + 9000)));
            }
        });
        auto a = state_->refresh();
        auto b = state_->refresh();  // joins the running one
        feed(QStringLiteral("new_message"), msg(QStringLiteral("m1"), QStringLiteral("u1"),
                                                QStringLiteral("me"), double(kT0 + 8000)));
        QVERIFY(run(std::move(a)).done);
        QVERIFY(run(std::move(b)).done);
        QTRY_COMPARE(fake_.conversationGets, before + 2);
        QTRY_VERIFY(!state_->refreshInFlight());
        QTest::qWait(100);
        QCOMPARE(followUpEvents, 1);
        QCOMPARE(fake_.conversationGets, before + 2);
        QVERIFY(!state_->loading());
    }

    // A start with the list slow to answer: the cached list shows at once;
    // callers waiting for the refresh are let go when the list goes away
    // while the answer is still out, none stays suspended for good.
    void slowListAnswer() {
        loaded();  // the cache holds the list
        QTest::qWait(20);
        state_ = std::make_unique<ConversationState>();  // as at the next start
        const int gets = fake_.conversationGets;
        state_->showCache();  // a screen's first frame: no request
        QCOMPARE(state_->count(), 4);
        QCOMPARE(fake_.conversationGets, gets);
        state_ = std::make_unique<ConversationState>();
        const int receiveTimeout = ApiClient::timings().receiveTimeoutMs;
        ApiClient::timings().receiveTimeoutMs = 300;  // the request ends too, later
        fake_.conversationsHang = true;
        auto running = state_->refresh();
        QCOMPARE(state_->count(), 4);
        QCOMPARE(order().first(), QStringLiteral("p2p:me:u1"));
        QVERIFY(state_->loading());
        auto joined = state_->refresh();
        QVERIFY(state_->refreshInFlight());
        state_.reset();
        QVERIFY(run(std::move(running), 2000).done);
        QVERIFY(run(std::move(joined), 2000).done);
        QTest::qWait(600);  // the timed-out request finds the state gone
        ApiClient::timings().receiveTimeoutMs = receiveTimeout;
    }

    void eventDuringRefreshGetsTheFollowUp() {
        loaded();
        const int gets = fake_.conversationGets;
        // The running refresh is answered before the server knew the new chat.
        fake_.laterConversations.append(conv("p2p:me:u9", "u9", "新朋友", kT0 + 7000, 1));
        auto running = state_->refresh();
        feed(QStringLiteral("new_message"), msg(QStringLiteral("x1"), QStringLiteral("u9"),
                                                QStringLiteral("me"), double(kT0 + 7000)));
        QVERIFY(run(std::move(running)).done);
        QTRY_COMPARE(fake_.conversationGets, gets + 2);
        QTRY_VERIFY(state_->find(QStringLiteral("p2p:me:u9")) != nullptr);
    }

    // A model that only follows listReset/itemMoved ends up in the state's order.
    void modelSignalsMirrorTheList() {
        loaded();
        QStringList mirror = order();
        connect(state_.get(), &ConversationState::listReset, this, [&] { mirror = order(); });
        connect(state_.get(), &ConversationState::itemMoved, this,
                [&](int from, int to) { mirror.move(from, to); });
        QStringList changedKeys;
        connect(state_.get(), &ConversationState::itemChanged, this,
                [&](const QString &key) { changedKeys << key; });
        const QStringList peers{"u4", "u2", "u1", "u4", "u1"};
        for (int i = 0; i < peers.size(); ++i) {
            feed(QStringLiteral("new_message"), msg(QStringLiteral("s%1").arg(i), peers[i],
                                                    QStringLiteral("me"), double(kT0 + 5000 + i)));
            QCOMPARE(mirror, order());
        }
        QVERIFY(run(state_->togglePin(QStringLiteral("group:g1"))).done);
        QCOMPARE(mirror, order());
        QCOMPARE(order().first(), QStringLiteral("group:g1"));
        QVERIFY(run(state_->togglePin(QStringLiteral("group:g1"))).done);
        QCOMPARE(mirror, order());
        state_->onMessageDeleted(QStringLiteral("p2p:me:u1"), QStringLiteral("s4"), {}, {}, {});
        QCOMPARE(mirror, order());
        QCOMPARE(order().last(), QStringLiteral("p2p:me:u1"));  // no time any more
        QVERIFY(run(state_->deleteConversation(QStringLiteral("p2p:me:u2"))).done);
        QCOMPARE(mirror, order());
        QCOMPARE(changedKeys.count(QStringLiteral("p2p:me:u4")), 2);
    }

    void failedRefreshShowsTheCache() {
        loaded();
        QCOMPARE(state_->count(), 4);
        QVERIFY(LocalDB::instance().listConversations().size() == 4);
        fake_.conversations = QJsonArray{};
        fake_.conversationsDown = true;
        // Something local that only the cache knows by now.
        state_->markRead(QStringLiteral("p2p:me:u2"));
        QVERIFY(run(state_->refresh()).done);
        QCOMPARE(state_->count(), 4);
        QCOMPARE(order().first(), QStringLiteral("p2p:me:u1"));
    }

    // ---- new messages ----

    // A broken server's numbers must neither overflow the badge nor give nonsense dates.
    void absurdCountsAndTimesStayInRange() {
        QJsonObject a = conv("p2p:me:u1", "u1", "Alice", 0);
        a.insert("unread", 9.2e18);
        a.insert("last_time", -1e17);
        QJsonObject b = conv("p2p:me:u2", "u2", "Bob", 0);
        b.insert("unread", 9.2e18);
        b.insert("last_time", 9.2e18);
        fake_.conversations = QJsonArray{a, b};
        loaded();
        QCOMPARE(qint64(state_->unreadMessages()), 2 * json::kMaxCount);
        QCOMPARE(item("p2p:me:u1").lastTime.value_or(-1), 0);
        QCOMPARE(item("p2p:me:u2").lastTime.value_or(-1), json::kMaxTimeMs);
        // One more message on a full count keeps the count where it is.
        feed(QStringLiteral("new_message"), msg("1", "u1", "me", double(kT0)));
        QCOMPARE(item("p2p:me:u1").unread, json::kMaxCount);
        QCOMPARE(qint64(state_->unreadMessages()), 2 * json::kMaxCount);
    }

    void newMessage_data() {
        QTest::addColumn<QJsonArray>("events");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<qint64>("lastTime");  // 0: now (not checked exactly)
        QTest::addColumn<bool>("mentioned");
        QTest::addColumn<int>("readByPeer");  // -1 absent, 0 false, 1 true
        QTest::addColumn<int>("flashes");

        const QString a = QStringLiteral("p2p:me:u1");
        auto m = [](const QString &id, const QString &from, const QString &to, qint64 t,
                    const QString &text = QStringLiteral("hi")) {
            return msg(id, from, to, double(t), text);
        };
        QTest::newRow("applied") << QJsonArray{m("1", "u1", "me", kT0 + 5000)} << a << qint64(1)
                                 << "hi" << kT0 + 5000 << false << -1 << 1;
        QTest::newRow("same id twice")
            << QJsonArray{m("1", "u1", "me", kT0 + 5000), m("1", "u1", "me", kT0 + 6000, "again")}
            << a << qint64(1) << "hi" << kT0 + 5000 << false << -1 << 1;
        QTest::newRow("older created_at")
            << QJsonArray{m("1", "u1", "me", kT0 + 5000, "new"),
                          m("2", "u1", "me", kT0 + 4000, "old")}
            << a << qint64(1) << "new" << kT0 + 5000 << false << -1 << 1;
        QTest::newRow("not older than the list")
            << QJsonArray{m("1", "u1", "me", kT0 + 3000)} << a << qint64(0) << "" << kT0 + 3000
            << false << -1 << 0;
        QTest::newRow("ten digits are seconds")
            << QJsonArray{m("1", "u1", "me", kT0 / 1000 + 60)} << a << qint64(1) << "hi"
            << kT0 + 60000 << false << -1 << 1;
        QTest::newRow("text created_at is now, unchecked")
            << QJsonArray{msg("1", "u1", "me", QJsonValue("1700000100")),
                          msg("2", "u1", "me", QJsonValue())}
            << a << qint64(2) << "hi" << qint64(0) << false << -1 << 2;
        QTest::newRow("mine from another device")
            << QJsonArray{m("1", "me", "u1", kT0 + 5000, "我发的")} << a << qint64(0) << "我发的"
            << kT0 + 5000 << false << 0 << 0;
        QTest::newRow("muted counts on the row, no flash")
            << QJsonArray{m("1", "u4", "me", kT0 + 5000)} << "p2p:me:u4" << qint64(1) << "hi"
            << kT0 + 5000 << false << -1 << 0;
        QJsonObject legacy{{"chat_type", "1"},    {"from_user", "u2"},
                           {"to_user", "me"},     {"id", "9"},
                           {"msg_type", "voice"}, {"created_at", double(kT0 + 5000)}};
        QTest::newRow("older keys, voice") << QJsonArray{legacy} << "p2p:me:u2" << qint64(1)
                                           << "[语音]" << kT0 + 5000 << false << -1 << 1;

        auto g = [](const QString &id, const QJsonObject &extra) {
            QJsonObject o{{"chat_type", 2},      {"sender_id", "u2"},
                          {"group_id", "g1"},    {"id", id},
                          {"content", "大家好"}, {"created_at", double(kT0 + 5000)}};
            for (auto it = extra.begin(); it != extra.end(); ++it) {
                o.insert(it.key(), it.value());
            }
            return o;
        };
        const QString gk = QStringLiteral("group:g1");
        QTest::newRow("mention all") << QJsonArray{g("1", {{"mention_all", true}})} << gk
                                     << qint64(1) << "大家好" << kT0 + 5000 << true << -1 << 1;
        QTest::newRow("mention_all as 1 is not true")
            << QJsonArray{g("1", {{"mention_all", 1}})} << gk << qint64(1) << "大家好" << kT0 + 5000
            << false << -1 << 1;
        QTest::newRow("mention of me")
            << QJsonArray{g("1", {{"mentions", QJsonArray{"u3", "me"}}})} << gk << qint64(1)
            << "大家好" << kT0 + 5000 << true << -1 << 1;
        QTest::newRow("mention of someone else")
            << QJsonArray{g("1", {{"mentions", QJsonArray{"u3"}}})} << gk << qint64(1) << "大家好"
            << kT0 + 5000 << false << -1 << 1;
        QTest::newRow("picture") << QJsonArray{g("1", {{"kind", "image"}})} << gk << qint64(1)
                                 << "[图片]" << kT0 + 5000 << false << -1 << 1;
        QTest::newRow("card") << QJsonArray{g("1", {{"kind", "card"}, {"content", "张三"}})} << gk
                              << qint64(1) << "[名片] 张三" << kT0 + 5000 << false << -1 << 1;
    }

    // An answer with more conversations than are held keeps the pinned one
    // and the newest, in memory and in the cache alike.
    void theListIsBounded() {
        QJsonArray many;
        const int total = ConversationState::kMaxConversations + 50;
        for (int i = 0; i < total; ++i) {
            const QString n = QString::number(i);
            many.append(conv("p2p:me:x" + n, "x" + n, "X" + n, kT0 + i));
        }
        QJsonObject pinned = conv("p2p:me:old", "old", "Old", kT0 - 100000);
        pinned.insert("pinned", true);
        many.append(pinned);
        fake_.conversations = many;
        loaded();
        QCOMPARE(state_->count(), ConversationState::kMaxConversations);
        QCOMPARE(state_->at(0).id, QStringLiteral("p2p:me:old"));
        QCOMPARE(state_->at(1).id, "p2p:me:x" + QString::number(total - 1));
        QCOMPARE(state_->indexOf("p2p:me:x" + QString::number(50)), -1);
        QVERIFY(state_->indexOf("p2p:me:x" + QString::number(51)) > 0);
        QCOMPARE(LocalDB::instance().listConversations().size(),
                 ConversationState::kMaxConversations);
    }

    void newMessage() {
        QFETCH(QJsonArray, events);
        QFETCH(QString, key);
        loaded();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        for (const QJsonValue &e : events) {
            feed(QStringLiteral("new_message"), e.toObject());
        }
        const ConversationItem &c = item(key);
        QTEST(c.unread, "unread");
        QFETCH(QString, preview);
        if (!preview.isEmpty()) {
            QCOMPARE(c.lastMessage.value_or(QString()), preview);
        }
        QFETCH(qint64, lastTime);
        if (lastTime == 0) {
            QVERIFY(c.lastTime.value_or(0) >= before);
        } else {
            QCOMPARE(c.lastTime.value_or(0), lastTime);
            QCOMPARE(c.sortTime.value_or(0), lastTime);
        }
        QTEST(c.mentioned, "mentioned");
        QFETCH(int, readByPeer);
        QCOMPARE(c.lastReadByPeer.has_value() ? int(*c.lastReadByPeer) : -1, readByPeer);
        QTEST(flashes_, "flashes");
        // The muted row never counts in the total.
        const qint64 expectTotal = key == QLatin1String("p2p:me:u4") ? 0 : c.unread;
        QCOMPARE(qint64(state_->unreadMessages()), expectTotal);
        // Order is kept: the newest is first.
        if (c.lastTime.value_or(0) > kT0 + 3000) {
            QCOMPARE(state_->at(0).id, key);
        }
        for (int i = 1; i < state_->count(); ++i) {
            QVERIFY(!ConversationState::sortsBefore(state_->at(i), state_->at(i - 1)));
        }
    }

    void mentionOutlivesARefreshWhileUnread() {
        loaded();
        feed(QStringLiteral("new_message"), QJsonObject{{"chat_type", 2},
                                                        {"sender_id", "u2"},
                                                        {"group_id", "g1"},
                                                        {"id", "m"},
                                                        {"mentions", QJsonArray{"me"}},
                                                        {"created_at", double(kT0 + 5000)}});
        QVERIFY(item(QStringLiteral("group:g1")).mentioned);
        QJsonObject g = group("g1", "项目组", kT0 + 5000);
        g.insert("unread", 1);
        fake_.conversations[2] = g;
        QVERIFY(run(state_->refresh()).done);
        QVERIFY(item(QStringLiteral("group:g1")).mentioned);
        // Read on another device: the server counts 0, the marker goes.
        g.insert("unread", 0);
        fake_.conversations[2] = g;
        QVERIFY(run(state_->refresh()).done);
        QVERIFY(!item(QStringLiteral("group:g1")).mentioned);
    }

    void anotherUsersRefreshStartsEmpty() {
        loaded();
        feed(QStringLiteral("new_message"), msg(QStringLiteral("m1"), QStringLiteral("u1"),
                                                QStringLiteral("me"), double(kT0 + 5000)));
        QVERIFY(state_->remembersMessageId(QStringLiteral("m1")));
        signIn(QStringLiteral("someone-else"));
        auto running = state_->refresh();
        QCOMPARE(state_->count(), 0);  // nothing of the previous account meanwhile
        QVERIFY(!state_->remembersMessageId(QStringLiteral("m1")));
        QVERIFY(run(std::move(running)).done);
        QCOMPARE(state_->count(), 4);
        // The same user again keeps what it has.
        feed(QStringLiteral("new_message"),
             msg(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("someone-else"),
                 double(kT0 + 5000)));
        QVERIFY(run(state_->refresh()).done);
        QVERIFY(state_->remembersMessageId(QStringLiteral("m1")));
        signIn(QStringLiteral("me"));
    }

    void unknownConversationRefreshes() {
        loaded();
        const int gets = fake_.conversationGets;
        fake_.conversations.append(conv("p2p:me:u9", "u9", "新朋友", kT0 + 7000, 1));
        feed(QStringLiteral("new_message"), msg(QStringLiteral("x1"), QStringLiteral("u9"),
                                                QStringLiteral("me"), double(kT0 + 7000)));
        QCOMPARE(state_->newMessageSeq(), 0);
        QVERIFY(!state_->remembersMessageId(QStringLiteral("x1")));
        QTRY_COMPARE(fake_.conversationGets, gets + 1);
        QTRY_VERIFY(state_->find(QStringLiteral("p2p:me:u9")) != nullptr);
        QCOMPARE(item(QStringLiteral("p2p:me:u9")).unread, 1);
    }

    void rememberedIdsAreBounded() {
        loaded();
        // No created_at: only the id memory decides.
        for (int i = 1; i <= ConversationState::kRecentIdLimit + 1; ++i) {
            feed(QStringLiteral("new_message"),
                 msg(QString::number(i), QStringLiteral("u1"), QStringLiteral("me"), QJsonValue()));
        }
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, ConversationState::kRecentIdLimit + 1);
        QVERIFY(!state_->remembersMessageId(QStringLiteral("1")));
        QVERIFY(state_->remembersMessageId(QStringLiteral("2")));
        feed(QStringLiteral("new_message"),
             msg(QStringLiteral("1001"), QStringLiteral("u1"), QStringLiteral("me"), QJsonValue()));
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, ConversationState::kRecentIdLimit + 1);
        feed(QStringLiteral("new_message"),
             msg(QStringLiteral("1"), QStringLiteral("u1"), QStringLiteral("me"), QJsonValue()));
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, ConversationState::kRecentIdLimit + 2);
        QVERIFY(!state_->remembersMessageId(QStringLiteral("2")));
    }

    void cacheWritesAreCoalesced() {
        loaded();
        for (int i = 0; i < 50; ++i) {
            const QString peer = i % 2 ? QStringLiteral("u1") : QStringLiteral("u2");
            feed(QStringLiteral("new_message"), msg(QStringLiteral("c%1").arg(i), peer,
                                                    QStringLiteral("me"), double(kT0 + 10000 + i)));
        }
        QCOMPARE(state_->pendingCacheWrites(), 2);  // one row per conversation
        QTRY_COMPARE(state_->pendingCacheWrites(), 0);
        qint64 cachedUnread = 0;
        for (const auto &r : LocalDB::instance().listConversations()) {
            cachedUnread += r.unread.value_or(0);
        }
        QCOMPARE(cachedUnread, 50);
    }

    // ---- reads ----

    void markReadThenStaleRefresh() {
        fake_.conversations[0] = conv("p2p:me:u1", "u1", "Alice", kT0 + 3000, 3);
        state_->timings().justReadGrace = std::chrono::milliseconds(300);
        loaded();
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, 3);
        state_->markRead(QStringLiteral("p2p:me:u1"));
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, 0);
        QTRY_COMPARE(fake_.count("POST /conversations/p2p:me:u1/read"), 1);
        // The server has not counted the read yet.
        QVERIFY(run(state_->refresh()).done);
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, 0);
        QTest::qWait(400);
        QVERIFY(run(state_->refresh()).done);
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).unread, 3);
    }

    void receiptsAndReadElsewhere() {
        loaded();
        feed(QStringLiteral("new_message"), msg(QStringLiteral("71"), QStringLiteral("me"),
                                                QStringLiteral("u1"), double(kT0 + 5000)));
        feed(QStringLiteral("new_message"), msg(QStringLiteral("72"), QStringLiteral("u2"),
                                                QStringLiteral("me"), double(kT0 + 5000)));
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).lastReadByPeer, std::optional<bool>(false));
        QSignalSpy changed(state_.get(), &ConversationState::changed);
        feed(QStringLiteral("message_read"), QJsonObject{{"message_ids", "71"}});  // not a list
        QCOMPARE(changed.count(), 0);
        feed(QStringLiteral("message_read"),
             QJsonObject{{"message_ids", QJsonArray{71, ""}}, {"reader_id", "u1"}});
        QCOMPARE(item(QStringLiteral("p2p:me:u1")).lastReadByPeer, std::optional<bool>(true));
        QCOMPARE(changed.count(), 1);
        feed(QStringLiteral("message_read"), QJsonObject{{"message_ids", QJsonArray{"71"}}});
        QCOMPARE(changed.count(), 1);  // nothing new

        state_->markRead(QStringLiteral("group:g1"));  // mention markers stay on conv_read
        feed(QStringLiteral("new_message"), QJsonObject{{"chat_type", 2},
                                                        {"sender_id", "u2"},
                                                        {"group_id", "g1"},
                                                        {"id", "73"},
                                                        {"mention_all", true},
                                                        {"created_at", double(kT0 + 6000)}});
        feed(QStringLiteral("conv_read"),
             QJsonObject{{"peer_ids", QJsonArray{"u2"}}, {"group_ids", QJsonArray{"g1"}}});
        QCOMPARE(item(QStringLiteral("p2p:me:u2")).unread, 0);
        QCOMPARE(item(QStringLiteral("group:g1")).unread, 0);
        QVERIFY(item(QStringLiteral("group:g1")).mentioned);
        QCOMPARE(changed.count(), 4);
    }

    // ---- groups ----

    void groupUpdates() {
        loaded();
        feed(QStringLiteral("group_updated"),
             QJsonObject{{"group_id", "g1"}, {"changes", QJsonObject{{"name", "新名字"}}}});
        QCOMPARE(item(QStringLiteral("group:g1")).name, QStringLiteral("新名字"));
        feed(QStringLiteral("group_updated"),
             QJsonObject{{"group_id", "g1"}, {"changes", QJsonObject{{"name", 5}}}});
        QCOMPARE(item(QStringLiteral("group:g1")).name, QStringLiteral("新名字"));
        feed(QStringLiteral("group_updated"),
             QJsonObject{{"group_id", "g1"},
                         {"changes", QJsonObject{{"members_removed", QJsonArray{"u7"}}}}});
        QVERIFY(state_->find(QStringLiteral("group:g1")));

        feed(QStringLiteral("group_updated"),
             QJsonObject{{"group_id", 1},
                         {"changes", QJsonObject{{"members_removed", QJsonArray{}}}}});
        feed(QStringLiteral("group_updated"),
             QJsonObject{{"group_id", "g1"},
                         {"changes", QJsonObject{{"members_removed", QJsonArray{"u7", "me"}}}}});
        QVERIFY(!state_->find(QStringLiteral("group:g1")));
        state_->flushCacheWrites();
        for (const auto &r : LocalDB::instance().listConversations()) {
            QVERIFY(r.id != QLatin1String("group:g1"));
        }
        QCOMPARE(LocalDB::instance().listConversations().size(), 3);
    }

    // ---- refusals ----

    void refusedActionsAreRolledBack_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("pin") << "pin" << QByteArray("POST /conversations/p2p:me:u2/pin");
        QTest::newRow("mute") << "mute" << QByteArray("POST /conversations/p2p:me:u2/mute");
        QTest::newRow("delete") << "delete" << QByteArray("DELETE /conversations/p2p:me:u2");
    }

    void refusedActionsAreRolledBack() {
        QFETCH(QString, action);
        QFETCH(QByteArray, request);
        loaded();
        const QString key = QStringLiteral("p2p:me:u2");
        const QList<ConversationItem> before = state_->items();
        fake_.refused.insert(request);
        QCoro::Task<> task = action == QLatin1String("pin")    ? state_->togglePin(key)
                             : action == QLatin1String("mute") ? state_->toggleMute(key, true)
                                                               : state_->deleteConversation(key);
        // Applied at once…
        if (action == QLatin1String("pin")) {
            QCOMPARE(state_->at(0).id, key);
        } else if (action == QLatin1String("mute")) {
            QVERIFY(item(key).muted);
        } else {
            QVERIFY(!state_->find(key));
        }
        // …and put back, with the refusal passed on.
        const Outcome o = run(std::move(task));
        QVERIFY(o.done);
        QVERIFY(o.failed);
        QCOMPARE(o.msg, QStringLiteral("无权操作"));
        QCOMPARE(state_->items(), before);
        QCOMPARE(fake_.count(request), 1);

        // Accepted, it stays and reaches the cache.
        fake_.refused.clear();
        const Outcome ok = run(action == QLatin1String("pin")    ? state_->togglePin(key)
                               : action == QLatin1String("mute") ? state_->toggleMute(key, true)
                                                                 : state_->deleteConversation(key));
        QVERIFY(ok.done && !ok.failed);
        state_->flushCacheWrites();
        bool cached = false;
        for (const auto &r : LocalDB::instance().listConversations()) {
            if (r.id == key) {
                cached = true;
                if (action == QLatin1String("pin")) {
                    QCOMPARE(r.pinned.value_or(0), 1);
                } else if (action == QLatin1String("mute")) {
                    QCOMPARE(r.muted.value_or(0), 1);
                }
            }
        }
        QCOMPARE(cached, action != QLatin1String("delete"));
    }

    // The socket's first connection right after the start's load asks for
    // nothing more (unless that load is long past); each reconnection once.
    void reconnectRefreshesOnce_data() {
        QTest::addColumn<int>("freshMs");
        QTest::addColumn<int>("firstGets");
        QTest::newRow("just loaded") << 10000 << 0;
        QTest::newRow("loaded long ago") << 0 << 1;
    }
    void reconnectRefreshesOnce() {
        QFETCH(int, freshMs);
        QFETCH(int, firstGets);
        state_->timings().freshList = std::chrono::milliseconds(freshMs);
        loaded();
        const int gets = fake_.conversationGets;
        // Only a change to connected counts; a repeated state does not.
        Q_EMIT WsClient::instance().stateChanged(WsState::connecting);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        QTRY_VERIFY(!state_->refreshInFlight());
        QTest::qWait(50);
        QCOMPARE(fake_.conversationGets, gets + firstGets);
        state_->bindWs(WsClient::instance());  // once only
        QCOMPARE(fake_.conversationGets, gets + firstGets);
        Q_EMIT WsClient::instance().stateChanged(WsState::disconnected);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        QTRY_COMPARE(fake_.conversationGets, gets + firstGets + 1);
        QTRY_VERIFY(!state_->refreshInFlight());
        Q_EMIT WsClient::instance().stateChanged(WsState::disconnected);
        Q_EMIT WsClient::instance().stateChanged(WsState::connected);
        QTRY_COMPARE(fake_.conversationGets, gets + firstGets + 2);
        Q_EMIT WsClient::instance().stateChanged(WsState::disconnected);
    }

    void recallRefreshes() {
        loaded();
        const int gets = fake_.conversationGets;
        feed(QStringLiteral("message_recalled"), QJsonObject{{"id", "5"}});
        QTRY_COMPARE(fake_.conversationGets, gets + 1);
        feed(QStringLiteral("group_dissolved"), QJsonObject{{"group_id", "g1"}});
        QVERIFY(!state_->find(QStringLiteral("group:g1")));
    }

    void deletedMessageMovesThePreview() {
        loaded();
        feed(QStringLiteral("new_message"), msg(QStringLiteral("80"), QStringLiteral("u2"),
                                                QStringLiteral("me"), double(kT0 + 9000)));
        QCOMPARE(state_->at(0).id, QStringLiteral("p2p:me:u2"));
        state_->onMessageDeleted(QStringLiteral("p2p:me:u2"), QStringLiteral("79"), {}, {}, {});
        QCOMPARE(item(QStringLiteral("p2p:me:u2")).lastMessage.value_or(QString()),
                 QStringLiteral("hi"));
        state_->onMessageDeleted(QStringLiteral("p2p:me:u2"), QStringLiteral("80"),
                                 QStringLiteral("60"), QStringLiteral("更早的"), kT0 + 100);
        const ConversationItem &c = item(QStringLiteral("p2p:me:u2"));
        QCOMPARE(c.lastMessage.value_or(QString()), QStringLiteral("更早的"));
        QCOMPARE(c.sortTime.value_or(0), kT0 + 100);
        QVERIFY(!c.lastSenderId.has_value());
        QCOMPARE(order(), (QStringList{"p2p:me:u1", "group:g1", "p2p:me:u2", "p2p:me:u4"}));
    }
};

QTEST_GUILESS_MAIN(TestConversationState)
#include "test_conversation_state.moc"

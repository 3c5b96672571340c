// What each REST service puts on the wire and how it reads the answer,
// against a scripted loopback server.

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/favorite_service.h"
#include "services/friend_service.h"
#include "services/group_service.h"
#include "services/message_service.h"
#include "services/moment_service.h"
#include "services/service_lists.h"
#include "services/setting_service.h"
#include "services/sticker_service.h"
#include "services/token_store.h"
#include "services/user_service.h"

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <functional>

using Reply = ScriptedHttpServer::Reply;

namespace {

// Every service result in one JSON form, so one table can hold all operations.
QCoro::Task<QJsonValue> asJson(QCoro::Task<> t) {
    co_await std::move(t);
    co_return QJsonValue();
}
QCoro::Task<QJsonValue> asJson(QCoro::Task<bool> t) {
    const bool b = co_await std::move(t);
    co_return QJsonValue(b);
}
QCoro::Task<QJsonValue> asJson(QCoro::Task<QJsonObject> t) {
    const QJsonObject o = co_await std::move(t);
    co_return QJsonValue(o);
}
QCoro::Task<QJsonValue> asJson(QCoro::Task<QList<QJsonObject>> t) {
    const QList<QJsonObject> list = co_await std::move(t);
    QJsonArray a;
    for (const QJsonObject &o : list) {
        a.append(o);
    }
    co_return QJsonValue(a);
}

// A profile as its object, null when the service found none.
QCoro::Task<QJsonValue> asJson(QCoro::Task<std::optional<UserRecord>> t) {
    const std::optional<UserRecord> user = co_await std::move(t);
    co_return user ? QJsonValue(user->json()) : QJsonValue();
}

QCoro::Task<QJsonValue> asJson(QCoro::Task<QList<UserRecord>> t) {
    const QList<UserRecord> list = co_await std::move(t);
    QJsonArray a;
    for (const UserRecord &u : list) {
        a.append(u.json());
    }
    co_return QJsonValue(a);
}

QCoro::Task<QJsonValue> asJson(QCoro::Task<QJsonValue> t) {
    co_return co_await std::move(t);
}
QCoro::Task<QJsonValue> asList(QCoro::Task<QStringList> t) {
    const QStringList list = co_await std::move(t);
    co_return QJsonValue(QJsonArray::fromStringList(list));
}
QCoro::Task<QJsonValue> asString(QCoro::Task<QString> t) {
    const QString text = co_await std::move(t);
    co_return QJsonValue(text);
}

struct Op {
    std::function<QCoro::Task<QJsonValue>()> call;
};

struct Outcome {
    bool done = false;
    bool ok = false;
    QJsonValue value;
    qint64 code = 0;
    QString msg;
};

Outcome run(const Op &op) {
    auto out = std::make_shared<Outcome>();
    op.call().then(
        [out](const QJsonValue &v) {
            out->ok = true;
            out->value = v;
            out->done = true;
        },
        [out](const std::exception &e) {
            if (auto *api = dynamic_cast<const ApiException *>(&e)) {
                out->code = api->code();
                out->msg = api->msg();
            } else {
                out->msg = QString::fromUtf8(e.what());
            }
            out->done = true;
        });
    if (!QTest::qWaitFor([&] { return out->done; }, 20000)) {
        out->msg = QStringLiteral("call did not complete");
    }
    return *out;
}

template <typename F>
Op op(F f) {
    return Op{[f] { return asJson(f()); }};
}

QString s(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QJsonValue parse(const QByteArray &json) {
    if (json.isEmpty()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

QByteArray compact(const QJsonValue &v) {
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

}  // namespace

Q_DECLARE_METATYPE(Op)

class TestServiceRequests : public QObject {
    Q_OBJECT

    void pointAt(const ScriptedHttpServer &server) {
        AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
        ApiClient::instance().resetForTests();
    }

private Q_SLOTS:
    void initTestCase() {
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
    }
    void init() {
        AppConfig::instance().resetForTests();
        ApiClient::timings() = ApiTimings{};
    }

    // One table per service, one row per operation: the exact method, path
    // with query, and body. Ids from data are chosen so that an unencoded one
    // would change the path.
    void messageRequests_data() {
        requestColumns();

        SendOptions textOpts;
        textOpts.replyTo = s("9");
        textOpts.mentions = {s("all"), s("7")};
        textOpts.clientMsgId = s("c-1");
        QTest::newRow("send text with quote and mentions")
            << op([textOpts] {
                   return MessageService::send(s("你好"), s("text"), s("u/2"), textOpts);
               })
            << QByteArray("POST") << QByteArray("/messages")
            << QByteArray(
                   "{\"chat_type\":1,\"receiver_id\":\"u/"
                   "2\",\"msg_type\":\"text\",\"client_msg_id\":\"c-1\","
                   "\"content\":\"你好\",\"reply_to\":\"9\",\"mentions\":[\"all\",\"7\"]}");
        SendOptions imageOpts;
        imageOpts.toGroup = true;
        imageOpts.mediaUrl = s("/uploads/a.png");
        imageOpts.meta = QJsonObject{{"name", "a.png"}, {"size", 12}};
        QTest::newRow("send group picture, fresh client id")
            << op([imageOpts] {
                   return MessageService::send(s(""), s("image"), s("g1"), imageOpts);
               })
            << QByteArray("POST") << QByteArray("/messages")
            << QByteArray(
                   "{\"chat_type\":2,\"group_id\":\"g1\",\"msg_type\":\"image\","
                   "\"client_msg_id\":\"<uuid4>\",\"content\":\"\",\"media_url\":\"/uploads/"
                   "a.png\","
                   "\"media_meta\":{\"name\":\"a.png\",\"size\":12}}");
        SendOptions cardOpts;
        cardOpts.meta = QJsonObject{{"user_id", "8"}};
        cardOpts.replyTo = QString();
        cardOpts.mentions = {};
        QTest::newRow("send without content, empty quote and mentions")
            << op([cardOpts] {
                   return MessageService::send(std::nullopt, s("card"), s("3"), cardOpts);
               })
            << QByteArray("POST") << QByteArray("/messages")
            << QByteArray(
                   "{\"chat_type\":1,\"receiver_id\":\"3\",\"msg_type\":\"card\","
                   "\"client_msg_id\":\"<uuid4>\",\"media_meta\":{\"user_id\":\"8\"}}");
        QTest::newRow("history p2p, before ending in 999 ms")
            << op([] { return MessageService::history(1700000000999LL, 1, s("g"), s("5")); })
            << QByteArray("GET")
            << QByteArray("/messages?before=1700000000&chat_type=1&limit=30&peer_id=5")
            << QByteArray();
        QTest::newRow("history group without group id")
            << op([] { return MessageService::history(std::nullopt, 2); }) << QByteArray("GET")
            << QByteArray("/messages?chat_type=2&limit=30") << QByteArray();
        QTest::newRow("history group")
            << op([] { return MessageService::history(std::nullopt, 2, s("g&1"), s("5")); })
            << QByteArray("GET") << QByteArray("/messages?chat_type=2&group_id=g%261&limit=30")
            << QByteArray();
        QTest::newRow("recall") << op([] { return MessageService::recall(s("a/../b")); })
                                << QByteArray("POST") << QByteArray("/messages/a%2F..%2Fb/recall")
                                << QByteArray();
        QTest::newRow("readers") << op([] { return MessageService::readers(s("m/1")); })
                                 << QByteArray("GET") << QByteArray("/messages/m%2F1/reads")
                                 << QByteArray();
        QTest::newRow("delete for me")
            << op([] { return MessageService::deleteSelf(s("7")); }) << QByteArray("DELETE")
            << QByteArray("/messages/7") << QByteArray();
        QTest::newRow("delete for both")
            << op([] { return MessageService::deleteBoth(s("7")); }) << QByteArray("POST")
            << QByteArray("/messages/7/delete-both") << QByteArray();
        QTest::newRow("admin delete")
            << op([] { return MessageService::adminDelete(s("7")); }) << QByteArray("POST")
            << QByteArray("/messages/7/admin-delete") << QByteArray();

        QTest::newRow("favourites")
            << op([] { return FavoriteService::list(); }) << QByteArray("GET")
            << QByteArray("/favorites") << QByteArray();
        QTest::newRow("favourite delete")
            << op([] { return FavoriteService::del(s("3?x=1")); }) << QByteArray("DELETE")
            << QByteArray("/favorites/3%3Fx%3D1") << QByteArray();
        QTest::newRow("favourite add") << op([] {
            return FavoriteService::add(s("image"), std::nullopt, s("/uploads/p.jpg"),
                                        s("p2p:1:2"));
        }) << QByteArray("POST") << QByteArray("/favorites")
                                       << QByteArray(
                                              "{\"item_type\":\"image\",\"media_url\":\"/uploads/"
                                              "p.jpg\",\"source\":\"chat:p2p:1:2\"}");
    }
    void messageRequests() { checkRequest(); }

    void friendRequests_data() {
        requestColumns();
        QTest::newRow("friends") << op([] { return FriendService::listFriends(); })
                                 << QByteArray("GET") << QByteArray("/friends") << QByteArray();
        QTest::newRow("requests") << op([] { return FriendService::listRequests(); })
                                  << QByteArray("GET") << QByteArray("/friends/requests")
                                  << QByteArray();
        QTest::newRow("accept") << op([] { return FriendService::acceptRequest(s("r#1")); })
                                << QByteArray("POST")
                                << QByteArray("/friends/requests/r%231/accept") << QByteArray();
        QTest::newRow("reject") << op([] { return FriendService::rejectRequest(s("4")); })
                                << QByteArray("POST") << QByteArray("/friends/requests/4/reject")
                                << QByteArray();
        QTest::newRow("request without message")
            << op([] { return FriendService::sendRequest(s("9"), QString()); })
            << QByteArray("POST") << QByteArray("/friends/requests")
            << QByteArray("{\"target_id\":\"9\"}");
        QTest::newRow("request with message")
            << op([] { return FriendService::sendRequest(s("9"), s("我是张三")); })
            << QByteArray("POST") << QByteArray("/friends/requests")
            << QByteArray("{\"target_id\":\"9\",\"message\":\"我是张三\"}");
        QTest::newRow("search, text unchanged")
            << op([] { return FriendService::searchUser(s(" 张 &x ")); }) << QByteArray("GET")
            << QByteArray("/user/search?q=%20%E5%BC%A0%20%26x%20") << QByteArray();
        QTest::newRow("remark cleared")
            << op([] { return FriendService::updateFriend(s("5"), QString()); })
            << QByteArray("PATCH") << QByteArray("/friends/5") << QByteArray("{\"remark\":\"\"}");
        QTest::newRow("delete friend")
            << op([] { return FriendService::deleteFriend(s("5/x")); }) << QByteArray("DELETE")
            << QByteArray("/friends/5%2Fx") << QByteArray();
        QTest::newRow("friend groups")
            << op([] { return FriendService::listGroups(); }) << QByteArray("GET")
            << QByteArray("/friend-groups") << QByteArray();
        QTest::newRow("friend group create")
            << op([] { return FriendService::createGroup(s("同事")); }) << QByteArray("POST")
            << QByteArray("/friend-groups") << QByteArray("{\"name\":\"同事\"}");
        QTest::newRow("friend group rename")
            << op([] { return FriendService::renameGroup(s("2"), s("家人")); })
            << QByteArray("PATCH") << QByteArray("/friend-groups/2")
            << QByteArray("{\"name\":\"家人\"}");
        QTest::newRow("friend group delete")
            << op([] { return FriendService::deleteGroup(s("2")); }) << QByteArray("DELETE")
            << QByteArray("/friend-groups/2") << QByteArray();
    }
    void friendRequests() { checkRequest(); }

    void groupRequests_data() {
        requestColumns();
        QTest::newRow("my groups") << op([] { return GroupService::myGroups(); })
                                   << QByteArray("GET") << QByteArray("/groups") << QByteArray();
        QTest::newRow("group create")
            << op([] {
                   return GroupService::create(s("周末"), {s("2"), s("3")});
               })
            << QByteArray("POST") << QByteArray("/groups")
            << QByteArray("{\"name\":\"周末\",\"member_ids\":[\"2\",\"3\"]}");
        QTest::newRow("group detail")
            << op([] { return GroupService::detail(s("g 1")); }) << QByteArray("GET")
            << QByteArray("/groups/g%201") << QByteArray();
        QTest::newRow("members") << op([] { return GroupService::members(s("1")); })
                                 << QByteArray("GET") << QByteArray("/groups/1/members")
                                 << QByteArray();
        QTest::newRow("leave") << op([] { return GroupService::leave(s("1")); })
                               << QByteArray("POST") << QByteArray("/groups/1/leave")
                               << QByteArray();
        QTest::newRow("dissolve") << op([] { return GroupService::dissolve(s("1")); })
                                  << QByteArray("DELETE") << QByteArray("/groups/1")
                                  << QByteArray();
        QTest::newRow("invite") << op([] { return GroupService::addMembers(s("1"), {s("4")}); })
                                << QByteArray("POST") << QByteArray("/groups/1/members")
                                << QByteArray("{\"member_ids\":[\"4\"]}");
        QTest::newRow("kick") << op([] { return GroupService::kick(s("1"), s("4/admins/5")); })
                              << QByteArray("DELETE")
                              << QByteArray("/groups/1/members/4%2Fadmins%2F5") << QByteArray();
        QTest::newRow("set admin")
            << op([] { return GroupService::setAdmin(s("1"), s("4")); }) << QByteArray("POST")
            << QByteArray("/groups/1/admins/4") << QByteArray();
        QTest::newRow("unset admin")
            << op([] { return GroupService::unsetAdmin(s("1"), s("4")); }) << QByteArray("DELETE")
            << QByteArray("/groups/1/admins/4") << QByteArray();
        QTest::newRow("transfer") << op([] { return GroupService::transfer(s("1"), s("4")); })
                                  << QByteArray("POST") << QByteArray("/groups/1/transfer")
                                  << QByteArray("{\"user_id\":\"4\"}");
        QTest::newRow("announcement cleared")
            << op([] { return GroupService::setAnnouncement(s("1"), QString()); })
            << QByteArray("POST") << QByteArray("/groups/1/announcement")
            << QByteArray("{\"announcement\":\"\"}");
        QTest::newRow("rename only")
            << op([] { return GroupService::update(s("1"), s("新名")); }) << QByteArray("PATCH")
            << QByteArray("/groups/1") << QByteArray("{\"name\":\"新名\"}");
        QTest::newRow("avatar only")
            << op([] { return GroupService::update(s("1"), std::nullopt, s("/uploads/g.png")); })
            << QByteArray("PATCH") << QByteArray("/groups/1")
            << QByteArray("{\"avatar_url\":\"/uploads/g.png\"}");
        QTest::newRow("mute all on")
            << op([] { return GroupService::muteAll(s("1"), true); }) << QByteArray("POST")
            << QByteArray("/groups/1/mute-all") << QByteArray("{\"mute\":true}");
        QTest::newRow("mute all off")
            << op([] { return GroupService::muteAll(s("1"), false); }) << QByteArray("POST")
            << QByteArray("/groups/1/mute-all") << QByteArray("{\"mute\":false}");
        QTest::newRow("common groups")
            << op([] { return GroupService::commonGroupsWith(s("8")); }) << QByteArray("GET")
            << QByteArray("/user/8/common-groups") << QByteArray();
    }
    void groupRequests() { checkRequest(); }

    void userRequests_data() {
        requestColumns();
        QTest::newRow("profile") << op([] { return UserService::profile(s("7")); })
                                 << QByteArray("GET") << QByteArray("/user/7") << QByteArray();
        QTest::newRow("profile id cannot reach another path")
            << op([] { return UserService::profile(s("me/../xid?x=1")); }) << QByteArray("GET")
            << QByteArray("/user/me%2F..%2Fxid%3Fx%3D1") << QByteArray();
        QTest::newRow("own profile") << op([] { return UserService::me(); }) << QByteArray("GET")
                                     << QByteArray("/user/me") << QByteArray();
        QTest::newRow("update nickname only")
            << op([] { return UserService::updateMe(s("小明"), std::nullopt); })
            << QByteArray("PATCH") << QByteArray("/user/me")
            << QByteArray("{\"nickname\":\"小明\"}");
        QTest::newRow("update nickname and picture")
            << op([] { return UserService::updateMe(s("小明"), s("/uploads/a.png")); })
            << QByteArray("PATCH") << QByteArray("/user/me")
            << QByteArray("{\"nickname\":\"小明\",\"avatar_url\":\"/uploads/a.png\"}");
    }
    void userRequests() { checkRequest(); }

    void momentRequests_data() {
        requestColumns();
        QTest::newRow("feed") << op([] { return MomentService::feed(); }) << QByteArray("GET")
                              << QByteArray("/moments/feed") << QByteArray();
        QTest::newRow("feed before, 999 ms dropped")
            << op([] { return MomentService::feed(1700000000999LL); }) << QByteArray("GET")
            << QByteArray("/moments/feed?before=1700000000") << QByteArray();
        QTest::newRow("feed page")
            << op([] { return MomentService::feedPage(2, 20); }) << QByteArray("GET")
            << QByteArray("/moments/feed?page=2&page_size=20") << QByteArray();
        QTest::newRow("user moments")
            << op([] { return MomentService::userMoments(s("u?1")); }) << QByteArray("GET")
            << QByteArray("/moments/user/u%3F1") << QByteArray();
        QTest::newRow("publish nothing but visibility")
            << op([] { return MomentService::publish(std::nullopt, {}); }) << QByteArray("POST")
            << QByteArray("/moments") << QByteArray("{\"visibility\":0}");
        QTest::newRow("publish with media")
            << op([] {
                   return MomentService::publish(
                       s("春天"), {MomentService::mediaEntry(s("image"), s("/uploads/1.jpg"))},
                       MomentService::friendsOnly);
               })
            << QByteArray("POST") << QByteArray("/moments")
            << QByteArray(
                   "{\"content\":\"春天\",\"visibility\":1,"
                   "\"media\":[{\"type\":\"image\",\"url\":\"/uploads/1.jpg\"}]}");
        QTest::newRow("moment delete")
            << op([] { return MomentService::del(s("m1")); }) << QByteArray("DELETE")
            << QByteArray("/moments/m1") << QByteArray();
        QTest::newRow("like") << op([] { return MomentService::like(s("m1")); })
                              << QByteArray("POST") << QByteArray("/moments/m1/like")
                              << QByteArray();
        QTest::newRow("unlike") << op([] { return MomentService::unlike(s("m1")); })
                                << QByteArray("DELETE") << QByteArray("/moments/m1/like")
                                << QByteArray();
        QTest::newRow("comment") << op([] { return MomentService::comment(s("m1"), s("赞")); })
                                 << QByteArray("POST") << QByteArray("/moments/m1/comments")
                                 << QByteArray("{\"content\":\"赞\"}");
        QTest::newRow("comment delete")
            << op([] { return MomentService::deleteComment(s("m1"), s("c/2")); })
            << QByteArray("DELETE") << QByteArray("/moments/m1/comments/c%2F2") << QByteArray();
        QTest::newRow("has new") << op([] { return MomentService::hasNew(1700000000); })
                                 << QByteArray("GET")
                                 << QByteArray("/moments/has-new?since=1700000000") << QByteArray();
    }
    void momentRequests() { checkRequest(); }

    void settingRequests_data() {
        requestColumns();
        QTest::newRow("settings") << op([] { return SettingService::get(); }) << QByteArray("GET")
                                  << QByteArray("/settings") << QByteArray();
        QTest::newRow("settings change") << op([] {
            return SettingService::update(QJsonObject{{"privacy_phone", true}});
        }) << QByteArray("PATCH") << QByteArray("/settings")
                                         << QByteArray("{\"privacy_phone\":true}");
        QTest::newRow("qr code") << op([] { return SettingService::myQRCode(); })
                                 << QByteArray("GET") << QByteArray("/qrcode/me") << QByteArray();
    }
    void settingRequests() { checkRequest(); }

    // An id made only of dots would move up the path however it is encoded,
    // so it is refused before anything is sent; other odd ids go out encoded.
    void dotIds_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("target");  // empty: refused
        QTest::newRow("..") << op([] { return MessageService::adminDelete(s("..")); })
                            << QByteArray();
        QTest::newRow(".") << op([] { return GroupService::kick(s("1"), s(".")); }) << QByteArray();
        QTest::newRow("three dots")
            << op([] { return MomentService::like(s("...")); }) << QByteArray("/moments/.../like");
        QTest::newRow("encoded dots stay text")
            << op([] { return FriendService::deleteFriend(s("%2E%2E")); })
            << QByteArray("/friends/%252E%252E");
    }
    void dotIds() {
        QFETCH(Op, op);
        QFETCH(QByteArray, target);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(200, "{\"code\":0,\"data\":{}}");
        });
        QVERIFY(server.listen());
        pointAt(server);
        const Outcome out = run(op);
        QVERIFY(out.done);
        if (target.isEmpty()) {
            QVERIFY(!out.ok);
            QCOMPARE(out.code, -1);
            QVERIFY(server.requests().isEmpty());
        } else {
            QVERIFY2(out.ok, qPrintable(out.msg));
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().target.mid(7), target);
        }
    }

    void freshClientIdEachSend() {
        QSet<QString> ids;
        for (int i = 0; i < 50; ++i) {
            ids.insert(MessageService::newClientMsgId());
        }
        QCOMPARE(ids.size(), 50);
    }

    // How answers are read: lists keep only objects, required objects fail the
    // call, and the new-moments check never fails.
    void answerShape_data() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("result");  // JSON on success
        QTest::addColumn<qint64>("code");        // on failure

        const Op feed = op([] { return MomentService::feed(); });
        const Op history = op([] { return MessageService::history(std::nullopt, 1, {}, s("2")); });
        const Op send = op([] { return MessageService::send(s("x"), s("text"), s("2")); });
        const Op hasNew = op([] { return MomentService::hasNew(0); });
        QTest::newRow("list keeps objects in order")
            << feed << 200
            << QByteArray("{\"code\":0,\"data\":[1,{\"id\":2},\"x\",null,{\"id\":1}]}") << true
            << QByteArray("[{\"id\":2},{\"id\":1}]") << 0LL;
        QTest::newRow("object instead of list")
            << feed << 200 << QByteArray("{\"code\":0,\"data\":{\"id\":1}}") << true
            << QByteArray("[]") << 0LL;
        QTest::newRow("history without data")
            << history << 200 << QByteArray("{\"code\":0}") << true << QByteArray("[]") << 0LL;
        QTest::newRow("paged feed under moments")
            << op([] { return MomentService::feedPage(1, 20); }) << 200
            << QByteArray("{\"code\":0,\"data\":{\"moments\":[{\"id\":3},7],\"total\":2}}") << true
            << QByteArray("[{\"id\":3}]") << 0LL;
        QTest::newRow("paged feed without moments")
            << op([] { return MomentService::feedPage(1, 20); }) << 200
            << QByteArray("{\"code\":0,\"data\":{}}") << true << QByteArray("[]") << 0LL;
        QTest::newRow("list failure passes through")
            << op([] { return FriendService::listFriends(); }) << 500
            << QByteArray("{\"code\":5001,\"msg\":\"服务繁忙\"}") << false << QByteArray()
            << 5001LL;
        QTest::newRow("sent message")
            << send << 200 << QByteArray("{\"code\":0,\"data\":{\"id\":\"m9\"}}") << true
            << QByteArray("{\"id\":\"m9\"}") << 0LL;
        QTest::newRow("sent message not an object")
            << send << 200 << QByteArray("{\"code\":0,\"data\":[\"m9\"]}") << false << QByteArray()
            << -1LL;
        QTest::newRow("group detail not an object")
            << op([] { return GroupService::detail(s("1")); }) << 200
            << QByteArray("{\"code\":0,\"data\":\"g\"}") << false << QByteArray() << -1LL;
        QTest::newRow("publish not an object")
            << op([] { return MomentService::publish(s("x")); }) << 200
            << QByteArray("{\"code\":0}") << false << QByteArray() << -1LL;
        QTest::newRow("readers keep objects in order")
            << op([] { return MessageService::readers(s("m1")); }) << 200
            << QByteArray("{\"code\":0,\"data\":[{\"id\":\"2\"},\"x\",{\"id\":\"1\"}]}") << true
            << QByteArray("[{\"id\":\"2\"},{\"id\":\"1\"}]") << 0LL;
        const Op profile = op([] { return UserService::profile(s("7")); });
        QTest::newRow("profile") << profile << 200
                                 << QByteArray("{\"code\":0,\"data\":{\"id\":\"7\"}}") << true
                                 << QByteArray("{\"id\":\"7\"}") << 0LL;
        QTest::newRow("profile not an object")
            << profile << 200 << QByteArray("{\"code\":0,\"data\":[{\"id\":\"7\"}]}") << true
            << QByteArray("null") << 0LL;
        QTest::newRow("profile refused")
            << profile << 404 << QByteArray("{\"code\":404,\"msg\":\"用户不存在\"}") << false
            << QByteArray() << 404LL;
        QTest::newRow("has new") << hasNew << 200
                                 << QByteArray("{\"code\":0,\"data\":{\"has_new\":true}}") << true
                                 << QByteArray("true") << 0LL;
        QTest::newRow("has new as text")
            << hasNew << 200 << QByteArray("{\"code\":0,\"data\":{\"has_new\":\"true\"}}") << true
            << QByteArray("false") << 0LL;
        QTest::newRow("has new as 1")
            << hasNew << 200 << QByteArray("{\"code\":0,\"data\":{\"has_new\":1}}") << true
            << QByteArray("false") << 0LL;
        QTest::newRow("has new refused")
            << hasNew << 401 << QByteArray("{\"code\":401,\"msg\":\"未登录\"}") << true
            << QByteArray("false") << 0LL;
        QTest::newRow("settings not an object")
            << op([] { return SettingService::get(); }) << 200
            << QByteArray("{\"code\":0,\"data\":[1]}") << true << QByteArray("{}") << 0LL;
        QTest::newRow("qr code") << op([] {
            return SettingService::myQRCode();
        }) << 200 << QByteArray("{\"code\":0,\"data\":{\"qrcode\":\"tovi://user/1\"}}")
                                 << true << QByteArray("{\"qrcode\":\"tovi://user/1\"}") << 0LL;
    }
    void answerShape() {
        QFETCH(Op, op);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        ScriptedHttpServer server(
            [&](const ScriptedHttpServer::Request &) { return Reply::json(status, reply); });
        QVERIFY(server.listen());
        pointAt(server);

        const Outcome out = run(op);
        QVERIFY(out.done);
        QCOMPARE(out.ok, ok);
        if (ok) {
            QFETCH(QByteArray, result);
            QCOMPARE(compact(out.value), compact(parse(result)));
        } else {
            QTEST(out.code, "code");
            QVERIFY(!out.msg.isEmpty());
        }
    }

    void toList_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("count");
        QTest::newRow("list") << QByteArray("[{\"a\":1},2,[3],{\"b\":2}]") << QStringList() << 2;
        QTest::newRow("null") << QByteArray("null") << QStringList() << 0;
        QTest::newRow("object without keys") << QByteArray("{\"list\":[{}]}") << QStringList() << 0;
        QTest::newRow("first key holding a list")
            << QByteArray("{\"items\":\"x\",\"list\":[{},{}]}") << QStringList{"items", "list"}
            << 2;
        QTest::newRow("key not a list")
            << QByteArray("{\"list\":{\"a\":{}}}") << QStringList{"list"} << 0;
    }
    void toList() {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, keys);
        const QJsonValue v = parse(payload);
        QTEST(int(ServiceLists::_toList(v, keys).size()), "count");
        QTEST(int(ServiceLists::_toArray(v, keys).size()), "count");
    }

    void roles_data() {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<int>("role");
        QTest::newRow("number") << QByteArray("{\"role\":2}") << 2;
        QTest::newRow("text") << QByteArray("{\"role\":\"1\"}") << 1;
        QTest::newRow("missing") << QByteArray("{}") << 0;
        QTest::newRow("unreadable") << QByteArray("{\"role\":\"admin\"}") << 0;
        QTest::newRow("null") << QByteArray("{\"role\":null}") << 0;
    }
    void roles() {
        QFETCH(QByteArray, member);
        QTEST(int(GroupService::roleOf(parse(member).toObject())), "role");
    }

    void myRole() {
        const QList<QJsonObject> members{parse("{\"id\":7,\"role\":\"2\"}").toObject(),
                                         parse("{\"id\":\"8\",\"role\":1}").toObject()};
        QCOMPARE(GroupService::roleIn(members, s("7")), GroupService::owner);
        QCOMPARE(GroupService::roleIn(members, s("8")), GroupService::admin);
        QCOMPARE(GroupService::roleIn(members, s("9")), GroupService::member);
        QCOMPARE(GroupService::roleIn(members, QString()), GroupService::member);
    }

    void canKick_data() {
        QTest::addColumn<int>("mine");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("member removes nobody") << 0 << 0 << false << false;
        QTest::newRow("admin removes member") << 1 << 0 << false << true;
        QTest::newRow("admin not admin") << 1 << 1 << false << false;
        QTest::newRow("admin not owner") << 1 << 2 << false << false;
        QTest::newRow("owner removes admin") << 2 << 1 << false << true;
        QTest::newRow("owner removes member") << 2 << 0 << false << true;
        QTest::newRow("owner not self") << 2 << 2 << true << false;
        QTest::newRow("admin not self") << 1 << 1 << true << false;
    }
    void canKick() {
        QFETCH(int, mine);
        QFETCH(int, target);
        QFETCH(bool, self);
        QTEST(GroupService::canKick(GroupService::Role(mine), GroupService::Role(target), self),
              "allowed");
    }

    void groupOf() {
        const QJsonObject wrapped =
            parse("{\"group\":{\"id\":1,\"name\":\"a\"},\"members\":[]}").toObject();
        QCOMPARE(json(GroupService::groupOf(wrapped)), QByteArray("{\"id\":1,\"name\":\"a\"}"));
        const QJsonObject bare = parse("{\"id\":2,\"group\":\"x\"}").toObject();
        QCOMPARE(json(GroupService::groupOf(bare)), QByteArray("{\"group\":\"x\",\"id\":2}"));
    }

    void settingFlag_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("value");
        QTest::newRow("absent, default on") << QByteArray("{}") << true << true;
        QTest::newRow("absent, default off") << QByteArray("{}") << false << false;
        QTest::newRow("false") << QByteArray("{\"k\":false}") << true << false;
        QTest::newRow("text false") << QByteArray("{\"k\":\"false\"}") << true << false;
        QTest::newRow("zero") << QByteArray("{\"k\":0}") << true << false;
        QTest::newRow("one is not true") << QByteArray("{\"k\":1}") << false << false;
        QTest::newRow("text true") << QByteArray("{\"k\":\"true\"}") << false << true;
        QTest::newRow("null") << QByteArray("{\"k\":null}") << true << false;
    }
    void settingFlag() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, fallback);
        QTEST(SettingService::flag(parse(settings).toObject(), s("k"), fallback), "value");
    }

    void requestStatus_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << QByteArray("{\"status\":1}") << 1;
        QTest::newRow("rejected as text") << QByteArray("{\"status\":\"2\"}") << 2;
        QTest::newRow("pending") << QByteArray("{\"status\":0}") << 0;
        QTest::newRow("missing") << QByteArray("{}") << 0;
        QTest::newRow("unparsable") << QByteArray("{\"status\":\"done\"}") << 0;
    }
    void requestStatus() {
        QFETCH(QByteArray, request);
        QTEST(int(FriendService::requestStatus(parse(request).toObject())), "status");
    }

    // Stickers live in the preferences file: newest first, no duplicates, and
    // URLs the INI format treats specially come back as they went in.
    void stickers() {
        QTemporaryDir dir;
        qputenv("TOVI_DATA_HOME", dir.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        auto list = [] { return run(op([] { return asList(StickerService::list()); })).value; };
        QCOMPARE(compact(list()), QByteArray("[[]]"));

        const QString a = s("/uploads/a,b.png"), b = s("@/uploads/b.png"), c = s("/uploads/c.png");
        for (const QString &url : {a, b, a, c}) {
            QVERIFY(run(op([url] { return StickerService::add(url); })).ok);
        }
        QCOMPARE(list(), QJsonValue(QJsonArray{c, b, a}));
        QVERIFY(run(op([b] { return StickerService::remove(b); })).ok);
        QVERIFY(run(op([] { return StickerService::remove(s("/uploads/none.png")); })).ok);
        QCOMPARE(list(), QJsonValue(QJsonArray{c, a}));
        QVERIFY(run(op([c] { return StickerService::remove(c); })).ok);

        Preferences::reopen();  // what a restart reads
        QCOMPARE(list(), QJsonValue(QJsonArray{a}));
        QVERIFY(run(op([a] { return StickerService::remove(a); })).ok);
        Preferences::reopen();
        QCOMPARE(list(), QJsonValue(QJsonArray{}));
        qunsetenv("TOVI_DATA_HOME");
        AppPaths::resetForTests();
    }

    void stickerUpload_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("url");
        QTest::newRow("stored") << QByteArray("{\"code\":0,\"data\":{\"url\":\"/uploads/s.png\"}}")
                                << s("/uploads/s.png");
        QTest::newRow("answer without a URL")
            << QByteArray("{\"code\":0,\"data\":{}}") << QString();
    }
    void stickerUpload() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, url);
        QTemporaryDir dir;
        qputenv("TOVI_DATA_HOME", dir.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        const QString file = dir.filePath(s("pic.png"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x89PNG\r\n\x1a\n");
        }
        ScriptedHttpServer server(
            [&](const ScriptedHttpServer::Request &) { return Reply::json(200, reply); });
        QVERIFY(server.listen());
        pointAt(server);

        const Outcome out = run(op([file] { return asString(StickerService::addFromFile(file)); }));
        QVERIFY2(out.ok, qPrintable(out.msg));
        QCOMPARE(out.value.toString(), url);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, QByteArray("/api/v1/upload/image"));
        const QJsonValue stored = run(op([] { return asList(StickerService::list()); })).value;
        QCOMPARE(stored, QJsonValue(url.isEmpty() ? QJsonArray{} : QJsonArray{url}));
        qunsetenv("TOVI_DATA_HOME");
        AppPaths::resetForTests();
    }

private:
    static void requestColumns() {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");  // below /api/v1
        QTest::addColumn<QByteArray>("body");    // expected JSON; empty: no body
    }

    void checkRequest() {
        QFETCH(Op, op);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
            return Reply::json(200, "{\"code\":0,\"data\":{}}");
        });
        QVERIFY(server.listen());
        pointAt(server);

        const Outcome out = run(op);
        QVERIFY2(out.ok, qPrintable(out.msg));
        QCOMPARE(server.requests().size(), 1);
        const auto &req = server.requests().first();
        QTEST(req.method, "method");
        QVERIFY(req.target.startsWith("/api/v1/"));
        QTEST(req.target.mid(7), "target");

        const QJsonValue expected = parse(body);
        if (expected.isUndefined()) {
            QVERIFY2(req.body.isEmpty(), req.body.constData());
            return;
        }
        QJsonParseError err{};
        QJsonObject sent = QJsonDocument::fromJson(req.body, &err).object();
        QCOMPARE(err.error, QJsonParseError::NoError);
        QJsonObject want = expected.toObject();
        if (want.value("client_msg_id") == QJsonValue("<uuid4>")) {
            const QUuid id(sent.value("client_msg_id").toString());
            QVERIFY(!id.isNull());
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(sent.value("client_msg_id").toString().size(), 36);  // no braces
            want.remove("client_msg_id");
            sent.remove("client_msg_id");
        }
        QCOMPARE(compact(sent), compact(want));
    }

    static QByteArray json(const QJsonObject &o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
};

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "test_service_requests.moc"

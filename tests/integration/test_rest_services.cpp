// The REST services end to end against the dev server, acting as several
// users by switching the stored token between calls.

#include "dev_server.h"
#include "task_await.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/favorite_service.h"
#include "services/friend_service.h"
#include "services/group_service.h"
#include "services/message_service.h"
#include "services/moment_service.h"
#include "services/setting_service.h"
#include "services/sticker_service.h"
#include "services/token_store.h"
#include "utils/json_read.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

using tovi_test::await;

// The server's code of a call expected to fail; 0 when it succeeded.
template <typename T>
qint64 refusal(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const ApiException &e) {
        return e.code();
    }
    return 0;
}

struct User {
    QString id;
    QString token;
};

QString text(const QJsonObject &o, const char *key) {
    return json::text(o.value(QLatin1String(key)));
}

QStringList ids(const QList<QJsonObject> &records) {
    QStringList out;
    for (const QJsonObject &r : records) {
        out.append(text(r, "id"));
    }
    return out;
}

}  // namespace

class TestRestServices : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QTemporaryDir home_;
    int phones_ = 0;

    User signUp() {
        QJsonObject body{
            {"phone", QStringLiteral("1390000%1").arg(++phones_, 4, 10, QLatin1Char('0'))},
            {"code", DevServer::smsCode()}};
        const QJsonObject data =
            await(ApiClient::instance().post(QStringLiteral("/auth/login-sms"), QJsonValue(body)))
                .toObject();
        User u{text(data.value("user").toObject(), "id"), text(data, "token")};
        if (u.id.isEmpty() || u.token.isEmpty()) {
            throw std::runtime_error("sign-in failed");
        }
        return u;
    }
    void as(const User &u) { await(TokenStore::save(u.token, u.id)); }

    void befriend(const User &a, const User &b) {
        as(a);
        await(FriendService::sendRequest(b.id));
        as(b);
        const auto requests = await(FriendService::listRequests());
        await(FriendService::acceptRequest(text(requests.first(), "id")));
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", home_.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
    }

    // Sending, paging back through more than one page, recall and the deletions.
    void messages() {
        const User a = signUp(), b = signUp();
        befriend(a, b);
        as(a);
        // 400 ms of server time between sends spreads the messages over
        // seconds, as the history cursor counts in whole seconds.
        QStringList sent;
        for (int i = 0; i < 35; ++i) {
            const QJsonObject m =
                await(MessageService::send(QString::number(i), QStringLiteral("text"), b.id));
            QVERIFY(!text(m, "id").isEmpty());
            sent.append(text(m, "id"));
            QVERIFY(server_->advanceClock(400));
        }
        SendOptions quote;
        quote.replyTo = sent.last();
        quote.clientMsgId = MessageService::newClientMsgId();
        const QJsonObject reply = await(
            MessageService::send(QStringLiteral("回复"), QStringLiteral("text"), b.id, quote));
        sent.append(text(reply, "id"));

        // Page back as the timeline does: from the oldest message seen, merged
        // by id, until a page brings nothing new.
        as(b);
        auto page = await(MessageService::history(std::nullopt, 1, {}, a.id));
        QCOMPARE(page.size(), MessageService::kHistoryPageSize);
        QCOMPARE(text(page.first(), "client_msg_id"), quote.clientMsgId);
        QCOMPARE(text(page.first().value("reply_to").toObject(), "id"), quote.replyTo);
        QSet<QString> seen;
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (int pages = 1; pages < 5; ++pages) {
            const auto before = seen.size();
            for (const auto &m : page) {
                seen.insert(text(m, "id"));
                oldest = std::min(oldest, json::tsMs(m.value("created_at")).value_or(oldest));
            }
            if (seen.size() == before) {
                break;
            }
            page = await(MessageService::history(oldest, 1, {}, a.id));
        }
        QCOMPARE(seen.size(), sent.size());

        // B may not recall A's message; A may, and may delete for both sides.
        QVERIFY(refusal(MessageService::recall(sent.last())) != 0);
        as(a);
        await(MessageService::recall(sent.last()));
        await(MessageService::deleteBoth(sent.at(sent.size() - 2)));
        as(b);
        await(MessageService::deleteSelf(sent.first()));
        const QStringList after = ids(await(MessageService::history(std::nullopt, 1, {}, a.id)));
        QVERIFY(!after.contains(sent.at(sent.size() - 2)));

        await(FavoriteService::add(QStringLiteral("text"), QStringLiteral("收藏我"), std::nullopt,
                                   QStringLiteral("p2p:") + a.id));
        auto favourites = await(FavoriteService::list());
        QCOMPARE(favourites.size(), 1);
        QCOMPARE(text(favourites.first(), "content"), QStringLiteral("收藏我"));
        await(FavoriteService::del(text(favourites.first(), "id")));
        QVERIFY(await(FavoriteService::list()).isEmpty());
    }

    // A request with a message, accepted; remark, search, friend groups, deletion.
    void friends() {
        const User a = signUp(), b = signUp();
        as(a);
        const QJsonObject me =
            await(ApiClient::instance().get(QStringLiteral("/user/me"))).toObject();
        as(b);
        const auto found = await(FriendService::searchUser(text(me, "xid")));
        QCOMPARE(ids(found), QStringList{a.id});
        await(FriendService::sendRequest(a.id, QStringLiteral("我是小B")));

        as(a);
        auto requests = await(FriendService::listRequests());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(text(requests.first(), "message"), QStringLiteral("我是小B"));
        QCOMPARE(FriendService::requestStatus(requests.first()), FriendService::pending);
        await(FriendService::acceptRequest(text(requests.first(), "id")));
        QCOMPARE(FriendService::requestStatus(await(FriendService::listRequests()).first()),
                 FriendService::accepted);
        QCOMPARE(ids(await(FriendService::listFriends())), QStringList{b.id});

        await(FriendService::updateFriend(b.id, QStringLiteral("老同学")));
        QCOMPARE(text(await(FriendService::listFriends()).first(), "remark"),
                 QStringLiteral("老同学"));
        await(FriendService::updateFriend(b.id, QString()));
        QVERIFY(text(await(FriendService::listFriends()).first(), "remark").isEmpty());

        await(FriendService::createGroup(QStringLiteral("同学")));
        auto groups = await(FriendService::listGroups());
        QString gid;
        for (const auto &g : groups) {
            if (text(g, "name") == QStringLiteral("同学")) {
                gid = text(g, "id");
            }
        }
        QVERIFY(!gid.isEmpty());
        await(FriendService::renameGroup(gid, QStringLiteral("大学同学")));
        QVERIFY(ids(await(FriendService::listGroups())).contains(gid));
        await(FriendService::deleteGroup(gid));
        QVERIFY(!ids(await(FriendService::listGroups())).contains(gid));

        await(FriendService::deleteFriend(b.id));
        QVERIFY(await(FriendService::listFriends()).isEmpty());
    }

    // A group created with roles: admin appointed, its gates, mute, and the end.
    void groups() {
        const User owner = signUp(), admin = signUp(), member = signUp();
        befriend(owner, admin);
        befriend(owner, member);
        as(owner);
        const QJsonObject created =
            await(GroupService::create(QStringLiteral("周末爬山"), {admin.id, member.id}));
        const QString gid = text(GroupService::groupOf(created), "id");
        QVERIFY(!gid.isEmpty());
        await(GroupService::setAdmin(gid, admin.id));

        const auto members = await(GroupService::members(gid));
        QCOMPARE(members.size(), 3);
        QCOMPARE(GroupService::roleIn(members, owner.id), GroupService::owner);
        QCOMPARE(GroupService::roleIn(members, admin.id), GroupService::admin);
        QCOMPARE(GroupService::roleIn(members, member.id), GroupService::member);

        as(admin);
        await(GroupService::setAnnouncement(gid, QStringLiteral("周六八点集合")));
        await(GroupService::update(gid, QStringLiteral("周日爬山")));
        await(GroupService::muteAll(gid, true));
        const QJsonObject detail = GroupService::groupOf(await(GroupService::detail(gid)));
        QCOMPARE(text(detail, "name"), QStringLiteral("周日爬山"));
        QCOMPARE(text(detail, "announcement"), QStringLiteral("周六八点集合"));
        QVERIFY(json::truthy(detail.value("mute_all")));
        QVERIFY(refusal(GroupService::dissolve(gid)) != 0);  // owner only

        as(member);
        SendOptions toGroup;
        toGroup.toGroup = true;
        QVERIFY(refusal(MessageService::send(QStringLiteral("能说话吗"), QStringLiteral("text"),
                                             gid, toGroup)) != 0);
        QVERIFY(refusal(GroupService::kick(gid, admin.id)) != 0);
        QVERIFY(ids(await(GroupService::commonGroupsWith(owner.id))).contains(gid));

        as(owner);
        await(GroupService::unsetAdmin(gid, admin.id));
        await(GroupService::kick(gid, member.id));
        as(admin);
        await(GroupService::leave(gid));
        QVERIFY(await(GroupService::myGroups()).isEmpty());
        as(owner);
        QCOMPARE(ids(await(GroupService::myGroups())), QStringList{gid});
        await(GroupService::dissolve(gid));
        QVERIFY(await(GroupService::myGroups()).isEmpty());
    }

    // A moment published, seen, liked and commented, then taken back.
    void moments() {
        const User a = signUp(), b = signUp();
        befriend(a, b);
        as(a);
        const QJsonObject published = await(MomentService::publish(
            QStringLiteral("山顶的云"),
            {MomentService::mediaEntry(QStringLiteral("image"), QStringLiteral("/uploads/x.jpg"))},
            MomentService::friendsOnly));
        const QString mid = text(published, "id");
        QVERIFY(!mid.isEmpty());

        as(b);
        QVERIFY(await(MomentService::hasNew(0)));
        QCOMPARE(ids(await(MomentService::feed())), QStringList{mid});
        QCOMPARE(ids(await(MomentService::feedPage(1, 20))), QStringList{mid});
        await(MomentService::like(mid));
        await(MomentService::comment(mid, QStringLiteral("好看")));
        QJsonObject m = await(MomentService::userMoments(a.id)).first();
        QCOMPARE(m.value("liked"), QJsonValue(true));
        QCOMPARE(json::integer(m.value("like_count")), 1);
        const QJsonArray comments = m.value("comments").toArray();
        QCOMPARE(comments.size(), 1);
        QCOMPARE(text(comments.first().toObject(), "content"), QStringLiteral("好看"));
        QVERIFY(refusal(MomentService::del(mid)) != 0);  // not the author

        await(MomentService::deleteComment(mid, text(comments.first().toObject(), "id")));
        await(MomentService::unlike(mid));
        m = await(MomentService::userMoments(a.id)).first();
        QCOMPARE(m.value("liked"), QJsonValue(false));
        QVERIFY(m.value("comments").toArray().isEmpty());

        as(a);
        await(MomentService::del(mid));
        QVERIFY(await(MomentService::userMoments(a.id)).isEmpty());
    }

    void settings() {
        const User a = signUp();
        as(a);
        const QJsonObject before = await(SettingService::get());
        QVERIFY(SettingService::flag(before, QStringLiteral("notify_sound"), true));
        await(
            SettingService::update(QJsonObject{{"notify_sound", false}, {"privacy_phone", true}}));
        const QJsonObject after = await(SettingService::get());
        QVERIFY(!SettingService::flag(after, QStringLiteral("notify_sound"), true));
        QVERIFY(SettingService::flag(after, QStringLiteral("privacy_phone"), false));
        QVERIFY(refusal(SettingService::update(QJsonObject{{"no_such_key", true}})) != 0);
        QVERIFY(!await(SettingService::myQRCode()).isEmpty());
    }

    // A picture uploaded as a sticker, listed, and removed.
    void stickers() {
        const User a = signUp();
        as(a);
        const QString file = home_.filePath(QStringLiteral("sticker.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(file));
        const QString url = await(StickerService::addFromFile(file));
        QVERIFY(!url.isEmpty());
        QCOMPARE(await(StickerService::list()), QStringList{url});
        await(StickerService::remove(url));
        QVERIFY(await(StickerService::list()).isEmpty());
    }

    void cleanupTestCase() {
        server_.reset();
        qunsetenv("TOVI_DATA_HOME");
        AppPaths::resetForTests();
    }
};

QTEST_GUILESS_MAIN(TestRestServices)
#include "test_rest_services.moc"

// Friends, groups, moments and settings on the dev server, as several users.

#include "dev_server.h"
#include "test_server_client.h"

#include <QtTest>

namespace {
QString idOf(const ServerReply &r) {
    return r.obj().value("id").toString();
}

void befriend(ServerTestUser &a, ServerTestUser &b) {
    QVERIFY(a.call("POST", "/friends/requests", QJsonObject{{"target_id", b.id}}).ok());
    const QString rid =
        b.call("GET", "/friends/requests").list().at(0).toObject().value("id").toString();
    QVERIFY(b.call("POST", "/friends/requests/" + rid + "/accept").ok());
}
}  // namespace

class TestServerSocial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(server.isRunning(), qPrintable(server.errorString())); }

    void friendRequestFlow() {
        ServerTestUser a(server, QStringLiteral("13600000001"));
        ServerTestUser b(server, QStringLiteral("13600000002"));
        QVERIFY(a.connectWs() >= 0);
        QVERIFY(b.connectWs() >= 0);
        QVERIFY(a.call("POST", "/friends/requests",
                       QJsonObject{{"target_id", b.id}, {"message", "我是小A"}})
                    .ok());
        const QJsonObject ev = b.waitEvent("friend_request");
        QCOMPARE(ev.value("from_user").toString(), a.id);
        QJsonArray requests = b.call("GET", "/friends/requests").list();
        QCOMPARE(requests.size(), 1);
        const QJsonObject req = requests.at(0).toObject();
        QCOMPARE(req.value("status").toInt(), 0);
        QCOMPARE(req.value("message").toString(), QStringLiteral("我是小A"));
        QCOMPARE(req.value("nickname").toString(), a.user.value("nickname").toString());
        // Only the receiver decides.
        QCOMPARE(
            a.call("POST", "/friends/requests/" + req.value("id").toString() + "/accept").status,
            404);
        QVERIFY(b.call("POST", "/friends/requests/" + req.value("id").toString() + "/accept").ok());
        QCOMPARE(a.waitEvent("friend_accepted").value("user_id").toString(), b.id);
        QVERIFY(b.sees("friend_accepted"));
        QCOMPARE(b.call("GET", "/friends/requests").list().at(0).toObject().value("status").toInt(),
                 1);
        QCOMPARE(a.call("GET", "/friends").list().at(0).toObject().value("id").toString(), b.id);
        QCOMPARE(b.call("GET", "/friends").list().at(0).toObject().value("id").toString(), a.id);
        QCOMPARE(a.call("POST", "/friends/requests", QJsonObject{{"target_id", b.id}}).status, 409);
        QCOMPARE(a.call("POST", "/friends/requests", QJsonObject{{"target_id", a.id}}).status, 400);

        // Remarks are the viewer's own.
        QVERIFY(a.call("PATCH", "/friends/" + b.id, QJsonObject{{"remark", "老同学"}}).ok());
        QCOMPARE(a.call("GET", "/friends").list().at(0).toObject().value("remark").toString(),
                 QStringLiteral("老同学"));
        QVERIFY(
            b.call("GET", "/friends").list().at(0).toObject().value("remark").toString().isEmpty());

        ServerTestUser c(server, QStringLiteral("13600000003"));
        QVERIFY(c.call("POST", "/friends/requests", QJsonObject{{"target_id", a.id}}).ok());
        const QString rid =
            a.call("GET", "/friends/requests").list().at(0).toObject().value("id").toString();
        QVERIFY(a.call("POST", "/friends/requests/" + rid + "/reject").ok());
        QCOMPARE(a.call("GET", "/friends/requests").list().at(0).toObject().value("status").toInt(),
                 2);
        QCOMPARE(a.call("POST", "/friends/requests/" + rid + "/accept").status, 409);
        QCOMPARE(a.call("GET", "/friends").list().size(), 1);

        QVERIFY(a.call("DELETE", "/friends/" + b.id).ok());
        QCOMPARE(b.call("GET", "/friends").list().size(), 0);
    }

    void friendGroups() {
        ServerTestUser a(server, QStringLiteral("13600000004"));
        ServerTestUser b(server, QStringLiteral("13600000005"));
        befriend(a, b);
        QJsonArray groups = a.call("GET", "/friend-groups").list();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.at(0).toObject().value("name").toString(), QStringLiteral("我的好友"));
        QVERIFY(groups.at(0).toObject().value("is_default").toBool());
        QCOMPARE(groups.at(0).toObject().value("count").toInt(), 1);
        const QString defId = groups.at(0).toObject().value("id").toString();
        QCOMPARE(a.call("DELETE", "/friend-groups/" + defId).status, 403);
        const QString gid = idOf(a.call("POST", "/friend-groups", QJsonObject{{"name", "同事"}}));
        QVERIFY(a.call("PATCH", "/friends/" + b.id, QJsonObject{{"group_id", gid}}).ok());
        QVERIFY(a.call("PATCH", "/friend-groups/" + gid, QJsonObject{{"name", "老同事"}}).ok());
        groups = a.call("GET", "/friend-groups").list();
        QCOMPARE(groups.at(1).toObject().value("name").toString(), QStringLiteral("老同事"));
        QCOMPARE(groups.at(1).toObject().value("count").toInt(), 1);
        QCOMPARE(b.call("PATCH", "/friend-groups/" + gid, QJsonObject{{"name", "x"}}).status, 404);
        QVERIFY(a.call("DELETE", "/friend-groups/" + gid).ok());
        groups = a.call("GET", "/friend-groups").list();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.at(0).toObject().value("count").toInt(), 1);  // moved back to the default
    }

    void searchHonoursPrivacy() {
        ServerTestUser a(server, QStringLiteral("13600000006"));
        ServerTestUser b(server, QStringLiteral("13600000007"));
        const QString xid = b.user.value("xid").toString();
        QCOMPARE(a.call("GET", "/user/search?q=13600000007").list().size(), 1);
        QCOMPARE(a.call("GET", "/user/search?q=" + xid).list().size(), 1);
        QVERIFY(
            !a.call("GET", "/user/search?q=13600000007").list().at(0).toObject().contains("phone"));
        QCOMPARE(a.call("GET", "/user/search?q=1360000000").list().size(),
                 0);  // no partial matches
        QVERIFY(b.call("PATCH", "/settings", QJsonObject{{"privacy_phone", true}}).ok());
        QCOMPARE(a.call("GET", "/user/search?q=13600000007").list().size(), 0);
        QCOMPARE(a.call("GET", "/user/search?q=" + xid).list().size(), 1);
        QVERIFY(b.call("PATCH", "/settings", QJsonObject{{"privacy_xid", true}}).ok());
        QCOMPARE(a.call("GET", "/user/search?q=" + xid).list().size(), 0);
    }

    void settingsQrAndVersion() {
        ServerTestUser a(server, QStringLiteral("13600000008"));
        QJsonObject s = a.call("GET", "/settings").obj();
        QCOMPARE(s.value("notify_message").toBool(), true);
        QCOMPARE(s.value("privacy_phone").toBool(true), false);
        QVERIFY(a.call("PATCH", "/settings", QJsonObject{{"notify_sound", false}}).ok());
        QCOMPARE(a.call("GET", "/settings").obj().value("notify_sound").toBool(true), false);
        QCOMPARE(a.call("PATCH", "/settings", QJsonObject{{"evil", true}}).status, 400);
        QCOMPARE(a.call("PATCH", "/settings", QJsonObject{{"notify_sound", "maybe"}}).status, 400);
        QCOMPARE(a.call("GET", "/qrcode/me").obj().value("payload").toString(),
                 "tovi://add?xid=" + a.user.value("xid").toString());
        QVERIFY(server.setAppVersion(
            QJsonObject{{"windows", QJsonObject{{"latest_build", 42}, {"url", "https://x"}}}}));
        QCOMPARE(a.call("GET", "/app/version", QJsonValue(), QString(""))
                     .obj()
                     .value("windows")
                     .toObject()
                     .value("latest_build")
                     .toInt(),
                 42);
        QVERIFY(
            a.call("PUT", "/user/push-token", QJsonObject{{"cid", "abc"}, {"platform", "android"}})
                .ok());
        QVERIFY(a.call("DELETE", "/user/push-token?cid=abc").ok());
    }

    // Which member may do what, as the group screens offer it.
    void groupRoleGates_data() {
        QTest::addColumn<QString>("actor");  // owner, admin, member
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");  // %T target member, %A the administrator
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("allowed");
        const QString rename = R"({"name":"新名字"})";
        const QString ann = R"({"announcement":"明天开会"})";
        QTest::newRow("member renames") << "member" << QByteArray("PATCH") << "" << rename << false;
        QTest::newRow("admin renames") << "admin" << QByteArray("PATCH") << "" << rename << true;
        QTest::newRow("member announces")
            << "member" << QByteArray("POST") << "/announcement" << ann << false;
        QTest::newRow("admin announces")
            << "admin" << QByteArray("POST") << "/announcement" << ann << true;
        QTest::newRow("member kicks") << "member" << QByteArray("DELETE") << "/members/%T"
                                      << "" << false;
        QTest::newRow("admin kicks member") << "admin" << QByteArray("DELETE") << "/members/%T"
                                            << "" << true;
        QTest::newRow("admin kicks owner") << "admin" << QByteArray("DELETE") << "/members/%O"
                                           << "" << false;
        QTest::newRow("owner kicks admin") << "owner" << QByteArray("DELETE") << "/members/%A"
                                           << "" << true;
        QTest::newRow("owner kicks self") << "owner" << QByteArray("DELETE") << "/members/%O"
                                          << "" << false;
        QTest::newRow("admin appoints") << "admin" << QByteArray("POST") << "/admins/%T"
                                        << "" << false;
        QTest::newRow("owner appoints") << "owner" << QByteArray("POST") << "/admins/%T"
                                        << "" << true;
        QTest::newRow("member mutes all") << "member" << QByteArray("POST") << "/mute-all"
                                          << R"({"mute":true})" << false;
        QTest::newRow("admin mutes all") << "admin" << QByteArray("POST") << "/mute-all"
                                         << R"({"mute":true})" << true;
        QTest::newRow("admin dissolves") << "admin" << QByteArray("DELETE") << ""
                                         << "" << false;
        QTest::newRow("owner dissolves") << "owner" << QByteArray("DELETE") << ""
                                         << "" << true;
        QTest::newRow("owner leaves") << "owner" << QByteArray("POST") << "/leave"
                                      << "" << false;
        QTest::newRow("member leaves") << "member" << QByteArray("POST") << "/leave"
                                       << "" << true;
        QTest::newRow("member invites") << "member" << QByteArray("POST") << "/members"
                                        << R"({"member_ids":["%X"]})" << false;
        QTest::newRow("admin invites") << "admin" << QByteArray("POST") << "/members"
                                       << R"({"member_ids":["%X"]})" << true;
    }
    void groupRoleGates() {
        QFETCH(QString, actor);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(bool, allowed);
        ++phoneSeq;
        ServerTestUser owner(server, QString::number(13500000000LL + phoneSeq * 10 + 1));
        ServerTestUser admin(server, QString::number(13500000000LL + phoneSeq * 10 + 2));
        ServerTestUser member(server, QString::number(13500000000LL + phoneSeq * 10 + 3));
        ServerTestUser target(server, QString::number(13500000000LL + phoneSeq * 10 + 4));
        ServerTestUser outsider(server, QString::number(13500000000LL + phoneSeq * 10 + 5));
        const QString gid = idOf(
            owner.call("POST", "/groups",
                       QJsonObject{{"name", "测试群"},
                                   {"member_ids", QJsonArray{admin.id, member.id, target.id}}}));
        QVERIFY(owner.call("POST", "/groups/" + gid + "/admins/" + admin.id).ok());
        ServerTestUser &who = actor == "owner" ? owner : actor == "admin" ? admin : member;
        path.replace("%T", target.id).replace("%A", admin.id).replace("%O", owner.id);
        body.replace("%X", outsider.id);
        const ServerReply r = who.rawCall(method, "/groups/" + gid + path, body.toUtf8());
        QCOMPARE(r.ok(), allowed);
        if (!allowed)
            QVERIFY(r.status == 403 || r.status == 400);
        // An outsider can do nothing at all.
        QVERIFY(!outsider.call("GET", "/groups/" + gid + "/members").ok() ||
                (actor == "admin" && path == "/members"));
    }

    // A group holds 500 members at most, counting its owner, whether it is made
    // that large or invited to it; the count is checked before anyone is looked up.
    void groupSizeIsBounded() {
        ServerTestUser owner(server, QStringLiteral("13400000091"));
        const auto ids = [](int n) {
            QJsonArray out;
            for (int i = 0; i < n; ++i)
                out.append(QString::number(900000 + i));
            return out;
        };
        const QString bound = QStringLiteral("群成员数量超过上限");
        const ServerReply tooMany =
            owner.call("POST", "/groups", QJsonObject{{"name", "大群"}, {"member_ids", ids(500)}});
        QCOMPARE(tooMany.status, 400);
        QCOMPARE(tooMany.msg, bound);
        const ServerReply atBound =
            owner.call("POST", "/groups", QJsonObject{{"name", "大群"}, {"member_ids", ids(499)}});
        QVERIFY2(atBound.ok(), qPrintable(atBound.msg));
        const QString path = "/groups/" + idOf(atBound) + "/members";
        const ServerReply inviteTooMany =
            owner.call("POST", path, QJsonObject{{"member_ids", ids(500)}});
        QCOMPARE(inviteTooMany.status, 400);
        QCOMPARE(inviteTooMany.msg, bound);
        QVERIFY(owner.call("POST", path, QJsonObject{{"member_ids", ids(499)}}).msg != bound);
    }
    void groupEventsAndTheMute() {
        ServerTestUser owner(server, QStringLiteral("13400000001"));
        ServerTestUser admin(server, QStringLiteral("13400000002"));
        ServerTestUser member(server, QStringLiteral("13400000003"));
        for (ServerTestUser *u : {&owner, &admin, &member})
            QVERIFY(u->connectWs() >= 0);
        const ServerReply created = owner.call(
            "POST", "/groups",
            QJsonObject{{"name", "周末爬山"}, {"member_ids", QJsonArray{admin.id, member.id}}});
        const QString gid = idOf(created);
        QCOMPARE(created.obj().value("member_count").toInt(), 3);
        QCOMPARE(created.obj().value("owner_id").toString(), owner.id);
        // The members learn of the new group through its first message.
        QCOMPARE(member.waitEvent("new_message").value("group_id").toString(), gid);
        QCOMPARE(
            member.call("GET", "/conversations").list().at(0).toObject().value("kind").toString(),
            QStringLiteral("group"));

        QVERIFY(owner.call("POST", "/groups/" + gid + "/admins/" + admin.id).ok());
        QCOMPARE(member.waitEvent("group_updated")
                     .value("changes")
                     .toObject()
                     .value("role_changes")
                     .toObject()
                     .value(admin.id)
                     .toInt(),
                 1);
        QVERIFY(admin.call("PATCH", "/groups/" + gid, QJsonObject{{"name", "周日爬山"}}).ok());
        QCOMPARE(
            member.waitEvent("group_updated").value("changes").toObject().value("name").toString(),
            QStringLiteral("周日爬山"));

        QVERIFY(
            admin.call("POST", "/groups/" + gid + "/mute-all", QJsonObject{{"mute", true}}).ok());
        QVERIFY(member.waitEvent("group_updated")
                    .value("changes")
                    .toObject()
                    .value("mute_all")
                    .toBool());
        const QJsonObject text{
            {"chat_type", 2}, {"group_id", gid}, {"msg_type", "text"}, {"content", "可以说话吗"}};
        const ServerReply muted = member.call("POST", "/messages", text);
        QCOMPARE(muted.status, 403);
        QCOMPARE(muted.code, 4032);
        QVERIFY(admin.call("POST", "/messages", text).ok());
        QVERIFY(owner.call("GET", "/groups/" + gid).obj().value("mute_all").toBool());
        QVERIFY(
            admin.call("POST", "/groups/" + gid + "/mute-all", QJsonObject{{"mute", false}}).ok());
        QVERIFY(member.call("POST", "/messages", text).ok());

        QVERIFY(admin.call("DELETE", "/groups/" + gid + "/members/" + member.id).ok());
        const QJsonObject removed = member.waitEvent("group_updated", [](const QJsonObject &d) {
            return d.value("changes").toObject().contains("members_removed");
        });
        QCOMPARE(
            removed.value("changes").toObject().value("members_removed").toArray().at(0).toString(),
            member.id);
        QCOMPARE(member.call("GET", "/messages?chat_type=2&group_id=" + gid).status, 403);
        QCOMPARE(member.call("POST", "/messages", text).status, 403);
        QCOMPARE(member.call("GET", "/conversations").list().size(), 0);

        QCOMPARE(owner.call("GET", "/user/" + admin.id + "/common-groups").list().size(), 1);
        QVERIFY(owner.call("DELETE", "/groups/" + gid).ok());
        QCOMPARE(admin.waitEvent("group_dissolved").value("group_id").toString(), gid);
        QCOMPARE(admin.call("GET", "/groups").list().size(), 0);
        QCOMPARE(admin.call("POST", "/messages", text).status, 404);
    }

    void momentsFeedAndPaging() {
        ServerTestUser a(server, QStringLiteral("13300000001"));
        ServerTestUser b(server, QStringLiteral("13300000002"));
        ServerTestUser stranger(server, QStringLiteral("13300000003"));
        befriend(a, b);
        QVERIFY(a.connectWs() >= 0);
        QVERIFY(b.connectWs() >= 0);
        QStringList ids;
        for (int i = 0; i < 25; ++i) {
            QJsonObject body{{"content", QString("第 %1 条").arg(i)}, {"visibility", i % 2}};
            if (i == 0)
                body.insert(
                    "media",
                    QJsonArray{QJsonObject{
                        {"type", "image"},
                        {"url", "/uploads/image/202401/0123456789abcdef0123456789abcdef.png"}}});
            ids.prepend(idOf(a.call("POST", "/moments", body)));
            QVERIFY(server.advanceClock(1500));
        }
        QVERIFY(!b.waitEvent("new_moment").isEmpty());
        const QJsonObject page1 = b.call("GET", "/moments/feed?page=1&page_size=20").obj();
        QCOMPARE(page1.value("moments").toArray().size(), 20);
        const QJsonArray page2 =
            b.call("GET", "/moments/feed?page=2&page_size=20").obj().value("moments").toArray();
        QCOMPARE(page2.size(), 5);
        QCOMPARE(page2.last().toObject().value("images").toArray().size(), 1);
        QCOMPARE(page2.last()
                     .toObject()
                     .value("media")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("type")
                     .toString(),
                 QStringLiteral("image"));

        // By cursor: whole seconds, strictly older, no repeats.
        const QJsonArray first = b.call("GET", "/moments/feed").list();
        QCOMPARE(first.size(), 20);
        const QDateTime last = QDateTime::fromString(
            first.last().toObject().value("created_at").toString(), Qt::ISODateWithMs);
        QVERIFY(last.isValid());
        const QJsonArray rest = b.call("GET", "/moments/feed?before=" +
                                                  QString::number(last.toMSecsSinceEpoch() / 1000))
                                    .list();
        QCOMPARE(rest.size(), 5);
        QCOMPARE(rest.first().toObject().value("id").toString(), ids.at(20));

        QCOMPARE(stranger.call("GET", "/moments/feed").list().size(), 0);
        QCOMPARE(stranger.call("GET", "/moments/user/" + a.id).list().size(),
                 13);  // only the public ones
        QCOMPARE(b.call("GET", "/moments/user/" + a.id).list().size(), 25);
        QVERIFY(b.call("GET", "/moments/has-new?since=0").obj().value("has_new").toBool());
        QVERIFY(!a.call("GET", "/moments/has-new?since=0").obj().value("has_new").toBool());

        const QString mid = ids.at(0);
        QVERIFY(b.call("POST", "/moments/" + mid + "/like").ok());
        QCOMPARE(a.waitEvent("moment_liked").value("moment_id").toString(), mid);
        QVERIFY(
            b.call("POST", "/moments/" + mid + "/comments", QJsonObject{{"content", "好看"}}).ok());
        QCOMPARE(a.waitEvent("moment_commented").value("moment_id").toString(), mid);
        QJsonObject m = b.call("GET", "/moments/user/" + a.id).list().at(0).toObject();
        QVERIFY(m.value("liked").toBool());
        QCOMPARE(m.value("like_count").toInt(), 1);
        QCOMPARE(m.value("comments").toArray().at(0).toObject().value("content").toString(),
                 QStringLiteral("好看"));
        QVERIFY(!m.value("can_delete").toBool());
        QCOMPARE(b.call("DELETE", "/moments/" + mid).status, 403);
        QCOMPARE(stranger.call("POST", "/moments/" + ids.at(1) + "/like").status,
                 404);  // friends only
        QVERIFY(b.call("DELETE", "/moments/" + mid + "/like").ok());
        QVERIFY(a.call("DELETE", "/moments/" + mid).ok());
        QCOMPARE(b.call("GET", "/moments/user/" + a.id).list().size(), 24);
        QCOMPARE(a.call("POST", "/moments", QJsonObject{{"content", ""}}).status, 400);
    }

private:
    DevServer server;
    int phoneSeq = 0;
};

QTEST_GUILESS_MAIN(TestServerSocial)
#include "test_server_social.moc"

// The demo data of `--seed demo`, as the README promises it.

#include "dev_server.h"
#include "test_server_client.h"

#include <QSet>
#include <QtTest>

class TestServerSeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void demoAccountHasEverything() {
        DevServer server({QStringLiteral("--seed"), QStringLiteral("demo")});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        ServerTestUser me(server, QStringLiteral("13800138000"));
        QVERIFY(!me.isNew);
        QCOMPARE(me.user.value("nickname").toString(), QStringLiteral("林小溪"));
        int status = 0;
        QVERIFY(me.download(me.user.value("avatar_url").toString(), &status).startsWith("\x89PNG"));
        QCOMPARE(status, 200);

        QCOMPARE(me.call("GET", "/friends").list().size(), 7);
        const QJsonArray requests = me.call("GET", "/friends/requests").list();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).toObject().value("status").toInt(), 0);

        const QJsonArray groups = me.call("GET", "/groups").list();
        QCOMPARE(groups.size(), 2);
        QSet<int> roles;
        for (const QJsonValue &g : groups) {
            const QJsonArray members =
                me.call("GET", "/groups/" + g.toObject().value("id").toString() + "/members")
                    .list();
            QVERIFY(members.size() >= 5);
            for (const QJsonValue &m : members)
                roles.insert(m.toObject().value("role").toInt());
        }
        QCOMPARE(roles, (QSet<int>{0, 1, 2}));

        const QJsonArray convs = me.call("GET", "/conversations").list();
        QCOMPARE(convs.size(), 9);
        QSet<QString> kinds;
        int total = 0;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const QJsonValue &c : convs) {
            const QJsonObject o = c.toObject();
            QVERIFY(o.value("last_time").toDouble() < now);
            const QString q =
                o.value("kind").toString() == "group"
                    ? QString("chat_type=2&group_id=" + o.value("group_id").toString())
                    : QString("chat_type=1&peer_id=" + o.value("peer_id").toString());
            for (qint64 before = 0;;) {
                const QJsonArray page =
                    me.call("GET", "/messages?limit=100&" + q +
                                       (before ? "&before=" + QString::number(before) : QString()))
                        .list();
                for (const QJsonValue &m : page)
                    kinds.insert(m.toObject().value("kind").toString());
                total += int(page.size());
                if (page.size() < 100)
                    break;
                before = qint64(page.last().toObject().value("created_at").toDouble()) / 1000 - 1;
            }
        }
        QVERIFY2(total >= 200, qPrintable(QString::number(total)));
        for (const char *k : {"text", "image", "voice", "file", "card", "system"})
            QVERIFY2(kinds.contains(k), k);

        const QJsonArray moments =
            me.call("GET", "/moments/feed?page=1&page_size=20").obj().value("moments").toArray();
        QVERIFY(moments.size() >= 8);
        bool pictures = false, likes = false, comments = false;
        for (const QJsonValue &m : moments) {
            pictures = pictures || !m.toObject().value("images").toArray().isEmpty();
            likes = likes || m.toObject().value("like_count").toInt() > 0;
            comments = comments || !m.toObject().value("comments").toArray().isEmpty();
        }
        QVERIFY(pictures && likes && comments);
    }
};

QTEST_GUILESS_MAIN(TestServerSeed)
#include "test_server_seed.moc"

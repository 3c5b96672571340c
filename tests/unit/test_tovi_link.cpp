// "tovi:" links are parsed strictly: only the two forms with a plausible
// 汀语号 pass; everything else a crafted link could carry is refused.

#include "utils/tovi_link.h"

#include <QtTest>

class TestToviLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("xid");
        const int add = int(ToviLink::Kind::addFriend);
        const int user = int(ToviLink::Kind::user);
        QTest::newRow("add") << "tovi://add?xid=abc_12" << true << add << "abc_12";
        QTest::newRow("add with slash") << "tovi://add/?xid=tv123" << true << add << "tv123";
        QTest::newRow("user") << "tovi://user/tv12345678" << true << user << "tv12345678";
        QTest::newRow("user trailing slash") << "tovi://user/abc/" << true << user << "abc";
        QTest::newRow("host case") << "tovi://ADD?xid=Ab" << true << add << "Ab";
        QTest::newRow("user without xid") << "tovi://user" << false << 0 << "";
        QTest::newRow("user empty segment") << "tovi://user/" << false << 0 << "";
        QTest::newRow("two segments") << "tovi://user/a/b" << false << 0 << "";
        QTest::newRow("add without xid") << "tovi://add" << false << 0 << "";
        QTest::newRow("add empty xid") << "tovi://add?xid=" << false << 0 << "";
        QTest::newRow("add second key") << "tovi://add?xid=a&x=1" << false << 0 << "";
        QTest::newRow("add repeated key") << "tovi://add?xid=a&xid=b" << false << 0 << "";
        QTest::newRow("add other key") << "tovi://add?id=a" << false << 0 << "";
        QTest::newRow("user with query") << "tovi://user/a?x=1" << false << 0 << "";
        QTest::newRow("fragment") << "tovi://user/a#x" << false << 0 << "";
        QTest::newRow("port") << "tovi://user:80/a" << false << 0 << "";
        QTest::newRow("user info") << "tovi://me@user/a" << false << 0 << "";
        QTest::newRow("other host") << "tovi://chat/a" << false << 0 << "";
        QTest::newRow("other scheme") << "https://tovi.example/user/a" << false << 0 << "";
        QTest::newRow("plain text") << "abc" << false << 0 << "";
        QTest::newRow("blank around") << " tovi://user/a" << false << 0 << "";
        QTest::newRow("encoded slash") << "tovi://user/a%2Fb" << false << 0 << "";
        QTest::newRow("encoded dots") << "tovi://user/%2E%2E" << false << 0 << "";
        QTest::newRow("chinese xid") << "tovi://user/张三" << false << 0 << "";
        QTest::newRow("newline") << "tovi://user/a\nb" << false << 0 << "";
        QTest::newRow("too long xid") << "tovi://user/" + QString(33, 'a') << false << 0 << "";
        QTest::newRow("longest xid")
            << "tovi://user/" + QString(32, 'a') << true << user << QString(32, 'a');
        QTest::newRow("too long link")
            << "tovi://add?xid=a" + QString(300, 'b') << false << 0 << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(QString, xid);
        const std::optional<ToviLink> link = ToviLink::parse(text);
        QCOMPARE(link.has_value(), ok);
        if (ok) {
            QCOMPARE(int(link->kind), kind);
            QCOMPARE(link->xid, xid);
        }
    }

    void textsParseBack() {
        QCOMPARE(ToviLink::parse(ToviLink::addFriendText("tv_1")),
                 (ToviLink{ToviLink::Kind::addFriend, "tv_1"}));
        QCOMPARE(ToviLink::parse(ToviLink::userText("tv_1")),
                 (ToviLink{ToviLink::Kind::user, "tv_1"}));
    }
};

QTEST_GUILESS_MAIN(TestToviLink)
#include "test_tovi_link.moc"

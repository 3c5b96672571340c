#include "models/conversation_item.h"
#include "utils/json_read.h"

#include <QtTest>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

QString opt(const std::optional<QString> &s) {
    return s ? *s : kAbsent;
}

QString opt(const std::optional<qint64> &n) {
    return n ? QString::number(*n) : kAbsent;
}

QString opt(const std::optional<bool> &b) {
    return b ? (*b ? QStringLiteral("true") : QStringLiteral("false")) : kAbsent;
}

QString flag(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QMap<QString, QString> describe(const ConversationItem &c) {
    return {
        {"id", c.id},
        {"kind", c.kind},
        {"peerId", opt(c.peerId)},
        {"groupId", opt(c.groupId)},
        {"name", c.name},
        {"avatar", opt(c.avatar)},
        {"lastMessage", opt(c.lastMessage)},
        {"lastTime", opt(c.lastTime)},
        {"sortTime", opt(c.sortTime)},
        {"unread", QString::number(c.unread)},
        {"pinned", flag(c.pinned)},
        {"muted", flag(c.muted)},
        {"draft", opt(c.draft)},
        {"clearedAt", opt(c.clearedAt)},
        {"official", flag(c.official)},
        {"lastSenderId", opt(c.lastSenderId)},
        {"lastReadByPeer", opt(c.lastReadByPeer)},
        {"lastMessageId", opt(c.lastMessageId)},
        {"mentioned", flag(c.mentioned)},
    };
}

}  // namespace

class TestConversationItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: server JSON and the fields it must give ("field=value;…").
    void fromJsonFallbacks_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("group by type text 2")
            << QByteArray(R"({"id":"c1","type":"2","peer_id":"g9","group_name":"家人群"})")
            << "kind=group;groupId=g9;peerId=g9;name=家人群";
        QTest::newRow("group by type number 2")
            << QByteArray(R"({"type":2,"peer_id":"g9"})") << "kind=group;groupId=g9";
        QTest::newRow("group_id wins over peer_id")
            << QByteArray(R"({"type":2,"peer_id":"g9","group_id":"g1"})") << "groupId=g1";
        QTest::newRow("kind wins over type")
            << QByteArray(R"({"kind":"p2p","type":2,"peer_id":"u2"})") << "kind=p2p";
        QTest::newRow("default p2p")
            << QByteArray(R"({"type":1,"peer_id":"u2"})") << "kind=p2p;groupId=<absent>";
        QTest::newRow("empty kind falls back")
            << QByteArray(R"({"kind":"","type":"2"})") << "kind=group";
        QTest::newRow("official kind")
            << QByteArray(R"({"kind":"official"})") << "kind=official;official=true";
        QTest::newRow("official flag 1")
            << QByteArray(R"({"official":1})") << "kind=p2p;official=true";
        QTest::newRow("numeric id") << QByteArray(R"({"id":12})") << "id=12";
        QTest::newRow("empty name uses nickname")
            << QByteArray(R"({"name":"","peer_nickname":"小明","group_name":"群"})") << "name=小明";
        QTest::newRow("group name last")
            << QByteArray(R"({"peer_nickname":"","group_name":"群"})") << "name=群";
        QTest::newRow("no name empty") << QByteArray("{}") << "name=";
        QTest::newRow("avatar_url first")
            << QByteArray(R"({"avatar":"b","avatar_url":"a","peer_avatar":"c"})") << "avatar=a";
        QTest::newRow("avatar fallbacks")
            << QByteArray(R"({"avatar_url":"","peer_avatar":"","group_avatar":"d"})") << "avatar=d";
        QTest::newRow("last_text first")
            << QByteArray(R"({"last_text":"t","last_message":"m","preview":"p"})")
            << "lastMessage=t";
        QTest::newRow("preview last")
            << QByteArray(R"({"last_text":"","preview":"p"})") << "lastMessage=p";
        QTest::newRow("last_time seconds") << QByteArray(R"({"last_time":1700000000})")
                                           << "lastTime=1700000000000;sortTime=1700000000000";
        QTest::newRow("last_time milliseconds")
            << QByteArray(R"({"last_time":1700000000123})") << "lastTime=1700000000123";
        QTest::newRow("last_time iso") << QByteArray(R"({"last_time":"2024-01-02T03:04:05Z"})")
                                       << "lastTime=1704164645000;sortTime=1704164645000";
        QTest::newRow("empty last_time sorts by updated_at")
            << QByteArray(R"({"last_time":"","updated_at":1700000001})")
            << "lastTime=<absent>;sortTime=1700000001000";
        QTest::newRow("no times") << QByteArray("{}") << "lastTime=<absent>;sortTime=<absent>";
        QTest::newRow("unread digits") << QByteArray(R"({"unread":"7"})") << "unread=7";
        QTest::newRow("unread other text") << QByteArray(R"({"unread":"七"})") << "unread=0";
        QTest::newRow("unread_count when unread missing")
            << QByteArray(R"({"unread_count":4})") << "unread=4";
        QTest::newRow("unread wins over unread_count")
            << QByteArray(R"({"unread":0,"unread_count":4})") << "unread=0";
        QTest::newRow("pinned and muted 1")
            << QByteArray(R"({"pinned":1,"muted":true})") << "pinned=true;muted=true";
        QTest::newRow("pinned text 1 is false")
            << QByteArray(R"({"pinned":"1","muted":0})") << "pinned=false;muted=false";
        QTest::newRow("empty draft absent") << QByteArray(R"({"draft":""})") << "draft=<absent>";
        QTest::newRow("cleared_at integer kept as is")
            << QByteArray(R"({"cleared_at":1700000000})") << "clearedAt=1700000000";
        QTest::newRow("cleared_at text ignored")
            << QByteArray(R"({"cleared_at":"1700000000"})") << "clearedAt=<absent>";
        QTest::newRow("last ids") << QByteArray(R"({"last_sender_id":5,"last_message_id":"m9"})")
                                  << "lastSenderId=5;lastMessageId=m9";
        QTest::newRow("last_read_by_peer missing") << QByteArray("{}") << "lastReadByPeer=<absent>";
        QTest::newRow("last_read_by_peer null")
            << QByteArray(R"({"last_read_by_peer":null})") << "lastReadByPeer=<absent>";
        QTest::newRow("last_read_by_peer false")
            << QByteArray(R"({"last_read_by_peer":false})") << "lastReadByPeer=false";
        QTest::newRow("last_read_by_peer 1")
            << QByteArray(R"({"last_read_by_peer":1})") << "lastReadByPeer=true";
        QTest::newRow("last_read_by_peer text 1")
            << QByteArray(R"({"last_read_by_peer":"1"})") << "lastReadByPeer=false";
        QTest::newRow("never mentioned")
            << QByteArray(R"({"mentioned":true})") << "mentioned=false";
    }
    void fromJsonFallbacks() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        const auto fields = describe(ConversationItem::fromJson(json::parseObject(input)));
        for (const QString &pair : expected.split(u';')) {
            const QString field = pair.section(u'=', 0, 0);
            QVERIFY2(fields.contains(field), qPrintable(field));
            QCOMPARE(field + u'=' + fields.value(field), pair);
        }
    }

    void rowRoundTrip_data() {
        QTest::addColumn<QVariant>("readByPeer");  // invalid: absent
        QTest::newRow("receipt absent") << QVariant();
        QTest::newRow("peer read") << QVariant(true);
        QTest::newRow("unread by peer") << QVariant(false);
    }
    void rowRoundTrip() {
        QFETCH(QVariant, readByPeer);
        ConversationItem c;
        c.id = QStringLiteral("p2p:u1:u2");
        c.peerId = QStringLiteral("u2");
        c.name = QStringLiteral("小明");
        c.avatar = QStringLiteral("/a.png");
        c.lastMessage = QStringLiteral("[图片]");
        c.lastTime = 1700000000000;
        c.sortTime = 1700000000001;
        c.unread = 3;
        c.pinned = true;
        c.draft = QStringLiteral("草稿");
        c.clearedAt = 17;
        c.lastSenderId = QStringLiteral("u1");
        c.lastMessageId = QStringLiteral("m9");
        if (readByPeer.isValid()) {
            c.lastReadByPeer = readByPeer.toBool();
        }
        c.official = true;
        c.mentioned = true;

        const ConversationItem::Row row = c.toRow(1234);
        QCOMPARE(row.updatedAt, std::optional<qint64>(1234));
        QCOMPARE(row.pinned, std::optional<int>(1));
        QCOMPARE(row.muted, std::optional<int>(0));
        QCOMPARE(row.lastReadByPeer.has_value(), readByPeer.isValid());

        ConversationItem expected = c;
        expected.official = false;  // neither is cached
        expected.mentioned = false;
        QCOMPARE(describe(ConversationItem::fromRow(row)), describe(expected));
    }

    void toRowStampsNow() {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto row = ConversationItem().toRow();
        QVERIFY(row.updatedAt && *row.updatedAt >= before);
    }

    void fromRowDefaults() {
        ConversationItem::Row row;
        row.id = QStringLiteral("k");
        row.kind.clear();
        row.pinned = 2;
        const auto fields = describe(ConversationItem::fromRow(row));
        QCOMPARE(fields["kind"], QStringLiteral("p2p"));
        QCOMPARE(fields["name"], QString());
        QCOMPARE(fields["unread"], QStringLiteral("0"));
        QCOMPARE(fields["pinned"], QStringLiteral("false"));
        QCOMPARE(fields["muted"], QStringLiteral("false"));
        QCOMPARE(fields["lastReadByPeer"], kAbsent);
    }

    void copyWith() {
        ConversationItem c;
        c.id = QStringLiteral("group:g1");
        c.kind = QStringLiteral("group");
        c.unread = 5;
        const ConversationItem read = c.copyWith({.unread = 0, .mentioned = false});
        QCOMPARE(read.unread, 0);
        QCOMPARE(read.id, c.id);
        QCOMPARE(read.kind, c.kind);
    }

    void keys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("peer");   // "<absent>" for none
        QTest::addColumn<QString>("group");  // "<absent>" for none
        QTest::newRow("server p2p key") << "p2p:u1:u2"
                                        << "u2" << kAbsent;
        QTest::newRow("more parts") << "p2p:a:b:c"
                                    << "c" << kAbsent;
        QTest::newRow("two-part key gives no peer") << "p2p:u2" << kAbsent << kAbsent;
        QTest::newRow("empty last part") << "p2p:u1:" << kAbsent << kAbsent;
        QTest::newRow("bare prefix") << "p2p:" << kAbsent << kAbsent;
        QTest::newRow("group key") << "group:g1" << kAbsent << "g1";
        QTest::newRow("group id with colon") << "group:a:b" << kAbsent << "a:b";
        QTest::newRow("bare group prefix") << "group:" << kAbsent << kAbsent;
        QTest::newRow("opaque key") << "c-123" << kAbsent << kAbsent;
        QTest::newRow("prefix is case sensitive") << "P2P:a:b" << kAbsent << kAbsent;
    }
    void keys() {
        QFETCH(QString, key);
        QTEST(opt(ConversationItem::peerIdFromKey(key)), "peer");
        QTEST(opt(ConversationItem::groupIdFromKey(key)), "group");
    }

    void formedKeys() {
        QCOMPARE(ConversationItem::p2pKey(QStringLiteral("u2")), QStringLiteral("p2p:u2"));
        QCOMPARE(ConversationItem::groupKey(QStringLiteral("g1")), QStringLiteral("group:g1"));
        QCOMPARE(ConversationItem::groupIdFromKey(ConversationItem::groupKey(QStringLiteral("g1"))),
                 std::optional<QString>(QStringLiteral("g1")));
    }
};

QTEST_GUILESS_MAIN(TestConversationItem)
#include "test_conversation_item.moc"

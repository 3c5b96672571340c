#include "models/message.h"
#include "utils/json_read.h"

#include <QtTest>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

QString opt(const std::optional<QString> &s) {
    return s ? *s : kAbsent;
}

QString opt(const std::optional<QJsonObject> &o) {
    return o ? QString::fromUtf8(json::compact(*o)) : kAbsent;
}

// Every field as text, so that one table column can name the field it checks.
QMap<QString, QString> describe(const Message &m) {
    return {
        {"id", m.id},
        {"clientMsgId", opt(m.clientMsgId)},
        {"conversationId", m.conversationId},
        {"fromUser", m.fromUser},
        {"toUser", opt(m.toUser)},
        {"groupId", opt(m.groupId)},
        {"kind", m.kind},
        {"content", opt(m.content)},
        {"mediaUrl", opt(m.mediaUrl)},
        {"meta", opt(m.meta)},
        {"replyTo", opt(m.replyTo)},
        {"mentions", m.mentions ? m.mentions->join(QStringLiteral(",")) : kAbsent},
        {"createdAt", QString::number(m.createdAt)},
        {"recalled", m.recalled ? "true" : "false"},
        {"deleted", m.deleted ? "true" : "false"},
        {"status", QString::number(m.status)},
        {"readByPeer", m.readByPeer ? "true" : "false"},
        {"readCount", QString::number(m.readCount)},
    };
}

Message sample() {
    Message m;
    m.id = QStringLiteral("m1");
    m.clientMsgId = QStringLiteral("c-1");
    m.conversationId = QStringLiteral("p2p:u1:u2");
    m.fromUser = QStringLiteral("u1");
    m.toUser = QStringLiteral("u2");
    m.kind = QStringLiteral("file");
    m.content = QStringLiteral("报告.pdf");
    m.mediaUrl = QStringLiteral("/uploads/f/1.pdf");
    m.meta = QJsonObject{{"name", "报告.pdf"}, {"size", 1024}};
    m.replyTo = QJsonObject{{"id", "m0"}, {"kind", "text"}};
    m.mentions = QStringList{QStringLiteral("all")};
    m.createdAt = 1700000000123;
    m.recalled = true;
    m.readByPeer = true;
    m.readCount = 3;
    return m;
}

}  // namespace

class TestMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromJsonFallbacks_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no kind is text") << QByteArray("{}") << "kind"
                                         << "text";
        QTest::newRow("msg_type is not the kind") << QByteArray(R"({"msg_type":"image"})") << "kind"
                                                  << "text";
        QTest::newRow("unknown kind passes") << QByteArray(R"({"kind":"location"})") << "kind"
                                             << "location";
        QTest::newRow("numeric id as text") << QByteArray(R"({"id":123})") << "id"
                                            << "123";
        QTest::newRow("missing id empty") << QByteArray("{}") << "id"
                                          << "";
        QTest::newRow("missing from_user empty") << QByteArray("{}") << "fromUser"
                                                 << "";
        QTest::newRow("null to_user absent")
            << QByteArray(R"({"to_user":null})") << "toUser" << kAbsent;
        QTest::newRow("numeric group id") << QByteArray(R"({"group_id":88})") << "groupId"
                                          << "88";
        QTest::newRow("empty content kept") << QByteArray(R"({"content":""})") << "content"
                                            << "";
        QTest::newRow("missing client id absent") << QByteArray("{}") << "clientMsgId" << kAbsent;
        QTest::newRow("created_at digits")
            << QByteArray(R"({"created_at":"1700000000123"})") << "createdAt"
            << "1700000000123";
        QTest::newRow("created_at seconds untouched")
            << QByteArray(R"({"created_at":1700000000})") << "createdAt"
            << "1700000000";
        QTest::newRow("created_at not a number")
            << QByteArray(R"({"created_at":"soon"})") << "createdAt"
            << "0";
        QTest::newRow("created_at truncated")
            << QByteArray(R"({"created_at":1700000000123.7})") << "createdAt"
            << "1700000000123";
        QTest::newRow("created_at bool") << QByteArray(R"({"created_at":true})") << "createdAt"
                                         << "0";
        QTest::newRow("recalled text 1 is false") << QByteArray(R"({"recalled":"1"})") << "recalled"
                                                  << "false";
        QTest::newRow("recalled number 1") << QByteArray(R"({"recalled":1})") << "recalled"
                                           << "true";
        QTest::newRow("recalled true") << QByteArray(R"({"recalled":true})") << "recalled"
                                       << "true";
        QTest::newRow("deleted 1") << QByteArray(R"({"deleted":1})") << "deleted"
                                   << "true";
        QTest::newRow("read_by_peer 0") << QByteArray(R"({"read_by_peer":0})") << "readByPeer"
                                        << "false";
        QTest::newRow("read_count text") << QByteArray(R"({"read_count":"3"})") << "readCount"
                                         << "3";
        QTest::newRow("read_count junk") << QByteArray(R"({"read_count":"many"})") << "readCount"
                                         << "0";
        QTest::newRow("read_count negative") << QByteArray(R"({"read_count":-2})") << "readCount"
                                             << "0";
        QTest::newRow("meta object") << QByteArray(R"({"meta":{"duration":3}})") << "meta"
                                     << R"({"duration":3})";
        QTest::newRow("meta as text absent")
            << QByteArray("{\"meta\":\"{}\"}") << "meta" << kAbsent;
        QTest::newRow("meta as list absent") << QByteArray(R"({"meta":[1]})") << "meta" << kAbsent;
        QTest::newRow("reply_to object") << QByteArray(R"({"reply_to":{"id":"m0"}})") << "replyTo"
                                         << R"({"id":"m0"})";
        QTest::newRow("mentions to text")
            << QByteArray(R"({"mentions":["u1",2,"all"]})") << "mentions"
            << "u1,2,all";
        QTest::newRow("mentions not a list")
            << QByteArray(R"({"mentions":"u1"})") << "mentions" << kAbsent;
        QTest::newRow("server status ignored") << QByteArray(R"({"status":0})") << "status"
                                               << "1";
    }
    void fromJsonFallbacks() {
        QFETCH(QByteArray, input);
        QFETCH(QString, field);
        const auto fields = describe(Message::fromJson(json::parseObject(input)));
        QVERIFY2(fields.contains(field), qPrintable(field));
        QTEST(fields.value(field), "expected");
    }

    void rowRoundTrip_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("sending") << int(Message::Sending);
        QTest::newRow("sent") << int(Message::Sent);
        QTest::newRow("failed") << int(Message::Failed);
    }
    void rowRoundTrip() {
        QFETCH(int, status);
        Message m = sample();
        m.status = status;
        const Message::Row row = m.toRow();
        QCOMPARE(row.meta, std::nullopt);
        QCOMPARE(row.recalled, 1);
        QCOMPARE(row.deleted, 0);
        QCOMPARE(row.readByPeer, 1);

        const Message back = Message::fromRow(row);
        // Scalars and flags survive; meta, quote and mentions are not cached.
        Message expected = m;
        expected.meta.reset();
        expected.replyTo.reset();
        expected.mentions.reset();
        QCOMPARE(describe(back), describe(expected));
    }

    void fromRowFlagsOnlyForOne() {
        Message::Row row;
        row.id = QStringLiteral("m");
        row.recalled = 2;
        row.deleted = 1;
        row.readByPeer = -1;
        row.meta = QStringLiteral(R"({"a":1})");
        const Message m = Message::fromRow(row);
        QVERIFY(!m.recalled);
        QVERIFY(m.deleted);
        QVERIFY(!m.readByPeer);
        QCOMPARE(m.status, int(Message::Sent));
        QVERIFY(!m.meta);
    }

    void copyWithReplacesOnlyChosenFields() {
        const Message m = sample();
        const Message recalled = m.copyWith({.recalled = false, .readCount = 9});
        auto before = describe(m);
        before["recalled"] = "false";
        before["readCount"] = "9";
        QCOMPARE(describe(recalled), before);

        const Message confirmed =
            m.copyWith({.id = QStringLiteral("srv-7"), .status = Message::Sent});
        QCOMPARE(confirmed.id, QStringLiteral("srv-7"));
        QCOMPARE(confirmed.clientMsgId, m.clientMsgId);
        QCOMPARE(confirmed.meta, m.meta);
    }

    void previewByKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "text"
                              << "你好"
                              << "你好";
        QTest::newRow("image") << "image"
                               << "a.png"
                               << "[图片]";
        QTest::newRow("voice") << "voice"
                               << ""
                               << "[语音]";
        QTest::newRow("video") << "video"
                               << ""
                               << "[视频]";
        QTest::newRow("file") << "file"
                              << "报告.pdf"
                              << "[文件]";
        QTest::newRow("card") << "card"
                              << "张三"
                              << "[名片] 张三";
        QTest::newRow("system") << "system"
                                << "张三加入了群聊"
                                << "张三加入了群聊";
        QTest::newRow("unknown shows content") << "location"
                                               << "西湖"
                                               << "西湖";
    }
    void previewByKind() {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        Message m;
        m.kind = kind;
        m.content = content;
        QTEST(m.previewText(), "expected");
        m.content.reset();
        QCOMPARE(m.previewText(), Message::previewFor(kind, QString()));
    }

    // Toasts and favourites differ from the list only for files and cards.
    void previewStyles_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        const int toast = int(Message::PreviewStyle::Notification);
        const int fav = int(Message::PreviewStyle::Favorite);
        QTest::newRow("toast file") << toast << "file"
                                    << "报告.pdf"
                                    << "[文件] 报告.pdf";
        QTest::newRow("toast card") << toast << "card"
                                    << "张三"
                                    << "张三";
        QTest::newRow("toast picture") << toast << "image"
                                       << "a.png"
                                       << "[图片]";
        QTest::newRow("toast text") << toast << "text"
                                    << "你好"
                                    << "你好";
        QTest::newRow("favourite file") << fav << "file"
                                        << "报告.pdf"
                                        << "报告.pdf";
        QTest::newRow("favourite file, no name") << fav << "file"
                                                 << ""
                                                 << "[文件]";
        QTest::newRow("favourite card") << fav << "card"
                                        << "张三"
                                        << "张三";
        QTest::newRow("favourite voice") << fav << "voice"
                                         << ""
                                         << "[语音]";
    }
    void previewStyles() {
        QFETCH(int, style);
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QTEST(Message::previewFor(kind, content, Message::PreviewStyle(style)), "expected");
    }
};

QTEST_GUILESS_MAIN(TestMessage)
#include "test_message.moc"

#include "utils/message_actions.h"
#include "utils/safe_file_name.h"

#include <QJsonValue>
#include <QTimeZone>
#include <QtTest>
#include <algorithm>

using namespace MessageActions;

namespace {
constexpr qint64 kNow = 1'700'000'000'000;

Message msg(const QString &from, const QString &kind = QStringLiteral("text"), qint64 ageMs = 1000,
            std::optional<QString> media = std::nullopt) {
    Message m;
    m.id = QStringLiteral("m1");
    m.fromUser = from;
    m.kind = kind;
    m.content = QStringLiteral("hi");
    m.mediaUrl = std::move(media);
    m.createdAt = kNow - ageMs;
    return m;
}
}  // namespace

class TestMessageActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menu_data() {
        QTest::addColumn<Message>("m");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("values");
        const QString me = QStringLiteral("u1");
        const QString other = QStringLiteral("u2");
        QTest::newRow("mine 119 s, p2p: recall and both")
            << msg(me, QStringLiteral("text"), 119000) << false << 0
            << QStringList{"copy",   "quote",  "forward",    "multiselect",
                           "recall", "delete", "delete_both"};
        QTest::newRow("mine at 120 s: no recall")
            << msg(me, QStringLiteral("text"), 120000) << false << 0
            << QStringList{"copy", "quote", "forward", "multiselect", "delete", "delete_both"};
        QTest::newRow("peer's text in p2p")
            << msg(other) << false << 0
            << QStringList{"copy", "quote", "forward", "multiselect", "delete"};
        QTest::newRow("group member, own message")
            << msg(me, QStringLiteral("text"), 200000) << true << 0
            << QStringList{"copy", "quote", "forward", "multiselect", "admin_delete", "delete"};
        QTest::newRow("group member, other's message")
            << msg(other) << true << 0
            << QStringList{"copy", "quote", "forward", "multiselect", "delete"};
        QTest::newRow("group admin, other's message")
            << msg(other) << true << 1
            << QStringList{"copy", "quote", "forward", "multiselect", "admin_delete", "delete"};
        QTest::newRow("group owner, own recent message: no delete_both")
            << msg(me) << true << 2
            << QStringList{"copy",   "quote",        "forward", "multiselect",
                           "recall", "admin_delete", "delete"};
        QTest::newRow("voice: no forward, no copy")
            << msg(other, QStringLiteral("voice")) << false << 0
            << QStringList{"quote", "multiselect", "delete"};
        QTest::newRow("picture with a URL")
            << msg(other, QStringLiteral("image"), 1000, QStringLiteral("/uploads/a.png")) << false
            << 0
            << QStringList{"copy_image", "save_image", "quote", "forward", "multiselect", "delete"};
        QTest::newRow("picture without a URL")
            << msg(other, QStringLiteral("image"), 1000, QString()) << false << 0
            << QStringList{"quote", "forward", "multiselect", "delete"};
        Message recalled = msg(me);
        recalled.recalled = true;
        QTest::newRow("recalled: no menu") << recalled << false << 0 << QStringList{};
        QTest::newRow("system: no menu")
            << msg(QString(), QStringLiteral("system")) << true << 2 << QStringList{};
        QTest::newRow("empty own id is never mine")
            << msg(QString()) << false << 0
            << QStringList{"copy", "quote", "forward", "multiselect", "delete"};
    }
    void menu() {
        QFETCH(Message, m);
        QFETCH(bool, group);
        QFETCH(int, role);
        QFETCH(QStringList, values);
        MenuContext ctx{QStringLiteral("u1"), group, role, kNow};
        if (QTest::currentDataTag() == QByteArray("empty own id is never mine")) {
            ctx.myId.clear();
        }
        QCOMPARE(menuValues(m, ctx), values);
    }

    void redItemsAndTexts() {
        const auto items =
            menuFor(msg(QStringLiteral("u1")), MenuContext{QStringLiteral("u1"), false, 0, kNow});
        QStringList red;
        QStringList texts;
        for (const auto &i : items) {
            texts << i.text;
            if (i.red) {
                red << i.value;
            }
        }
        QCOMPARE(red, QStringList{"delete_both"});
        QCOMPARE(texts, (QStringList{"复制", "引用", "转发", "多选", "撤回", "删除（仅自己）",
                                     "删除（双方）"}));
    }

    void forwardableAndPreview() {
        Message r = msg(QStringLiteral("u1"));
        r.recalled = true;
        QVERIFY(!forwardable(r));
        QVERIFY(!forwardable(msg(QString(), QStringLiteral("system"))));
        QVERIFY(!forwardable(msg(QString(), QStringLiteral("voice"))));
        QVERIFY(forwardable(msg(QString(), QStringLiteral("file"))));
        QCOMPARE(previewOf(msg(QString(), QStringLiteral("card"))), QStringLiteral("[名片] hi"));
        QCOMPARE(previewOf(msg(QString(), QStringLiteral("video"))), QStringLiteral("[视频]"));
        QCOMPARE(previewOf(msg(QString())), QStringLiteral("hi"));
        QCOMPARE(quoteLine(msg(QString(), QStringLiteral("card"))), QStringLiteral("[文件]"));
    }

    // The phone's long-press sheet: order and conditions, ending with "cancel".
    void phoneMenu_data() {
        QTest::addColumn<Message>("m");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("values");
        const QString me = QStringLiteral("u1");
        const QString other = QStringLiteral("u2");
        QTest::newRow("mine 119 s, p2p")
            << msg(me, QStringLiteral("text"), 119000) << false << 0
            << QStringList{"multiselect", "copy",        "forward",  "quote", "recall",
                           "delete",      "delete_both", "favorite", "cancel"};
        QTest::newRow("mine at 120 s: no recall")
            << msg(me, QStringLiteral("text"), 120000) << false << 0
            << QStringList{"multiselect", "copy",        "forward",  "quote",
                           "delete",      "delete_both", "favorite", "cancel"};
        QTest::newRow("mine in a group: readers, delete for all")
            << msg(me, QStringLiteral("text"), 200000) << true << 0
            << QStringList{"multiselect", "copy",         "forward",  "quote", "readers",
                           "delete",      "admin_delete", "favorite", "cancel"};
        QTest::newRow("other's in a group, member")
            << msg(other) << true << 0 << QStringList{"multiselect", "copy",     "forward", "quote",
                                                      "delete",      "favorite", "cancel"};
        QTest::newRow("other's in a group, administrator")
            << msg(other) << true << 1
            << QStringList{"multiselect", "copy",         "forward",  "quote",
                           "delete",      "admin_delete", "favorite", "cancel"};
        QTest::newRow("voice can be forwarded here")
            << msg(other, QStringLiteral("voice")) << false << 0
            << QStringList{"multiselect", "forward", "quote", "delete", "favorite", "cancel"};
        QTest::newRow("picture without a URL still offers saving")
            << msg(other, QStringLiteral("image"), 1000, QString()) << false << 0
            << QStringList{"multiselect", "save_image", "forward", "quote",
                           "delete",      "favorite",   "cancel"};
        Message pending = msg(me);
        pending.id = QStringLiteral("tmp_1");
        QTest::newRow("pending: nothing the server must know")
            << pending << true << 2
            << QStringList{"copy", "forward", "quote", "favorite", "cancel"};
        Message recalled = msg(me);
        recalled.recalled = true;
        QTest::newRow("recalled: no sheet") << recalled << true << 2 << QStringList{};
        QTest::newRow("system: no sheet")
            << msg(QString(), QStringLiteral("system")) << true << 2 << QStringList{};
    }
    void phoneMenu() {
        QFETCH(Message, m);
        QFETCH(bool, group);
        QFETCH(int, role);
        QFETCH(QStringList, values);
        QCOMPARE(phoneMenuValues(m, MenuContext{QStringLiteral("u1"), group, role, kNow}), values);
    }

    void phoneMenuTexts() {
        Message m = msg(QStringLiteral("u1"));
        const MenuContext ctx{QStringLiteral("u1"), true, 0, kNow};
        auto textOf = [&](const QString &value) {
            for (const MenuItem &i : phoneMenuFor(m, ctx)) {
                if (i.value == value) {
                    return i.text;
                }
            }
            return QString();
        };
        QCOMPARE(textOf("readers"), QStringLiteral("查看已读"));
        m.readCount = 3;
        QCOMPARE(textOf("readers"), QStringLiteral("查看已读（3 人）"));
        const auto items = phoneMenuFor(m, ctx);
        const auto del = std::find_if(items.begin(), items.end(),
                                      [](const MenuItem &i) { return i.value == "admin_delete"; });
        QVERIFY(del != items.end());
        QVERIFY(del->red);
        QCOMPARE(del->text, QStringLiteral("删除消息"));
        QCOMPARE(del->note, QStringLiteral("所有群成员不可见"));
    }

    void forwardSummaryTexts_data() {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("targets");
        QTest::addColumn<QString>("text");
        QTest::newRow("one target") << 1 << 0 << 1 << "已转发";
        QTest::newRow("three targets") << 6 << 0 << 3 << "已转发给 3 个会话";
        QTest::newRow("one of two failed") << 1 << 1 << 2 << "转发完成：成功 1 条，失败 1 条";
        QTest::newRow("all failed") << 0 << 2 << 1 << "转发完成：成功 0 条，失败 2 条";
    }
    void forwardSummaryTexts() {
        QFETCH(int, sent);
        QFETCH(int, failed);
        QFETCH(int, targets);
        QFETCH(QString, text);
        QCOMPARE(forwardSummary(sent, failed, targets), text);
    }

    void forwardableWithVoice() {
        QVERIFY(forwardable(msg(QString(), QStringLiteral("voice")), true));
        Message r = msg(QString(), QStringLiteral("voice"));
        r.recalled = true;
        QVERIFY(!forwardable(r, true));
    }

    void phoneQuote_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("text, spaces folded") << "text"
                                             << "hi there";
        QTest::newRow("image") << "image"
                               << "[图片]";
        QTest::newRow("voice") << "voice"
                               << "[语音]";
        QTest::newRow("video") << "video"
                               << "[视频]";
        QTest::newRow("file keeps its name") << "file"
                                             << "[文件] hi there";
        QTest::newRow("card keeps its name") << "card"
                                             << "[名片] hi there";
    }
    void phoneQuote() {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        Message m = msg(QString(), kind);
        m.content = QStringLiteral(" hi \n there ");
        QCOMPARE(phoneQuoteLine(m), line);
    }

    void readAt_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        const qint64 today =
            QDateTime(QDate(2026, 3, 7), QTime(9, 5), QTimeZone::utc()).toMSecsSinceEpoch();
        const qint64 earlier =
            QDateTime(QDate(2026, 1, 2), QTime(23, 59), QTimeZone::utc()).toMSecsSinceEpoch();
        QTest::newRow("today as a number") << QJsonValue(double(today)) << "09:05";
        QTest::newRow("today as text") << QJsonValue(QString::number(today)) << "09:05";
        QTest::newRow("another day, no leading zeros") << QJsonValue(double(earlier)) << "1/2";
        QTest::newRow("zero") << QJsonValue(0) << "";
        QTest::newRow("absent") << QJsonValue() << "";
        QTest::newRow("text that is no number") << QJsonValue(QStringLiteral("soon")) << "";
    }
    void readAt() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 7), QTime(15, 30), QTimeZone::utc());
        QCOMPARE(readAtText(value, now), text);
    }

    void saveName_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "http://h/uploads/a/b.png"
                               << "b.png";
        QTest::newRow("no extension") << "http://h/uploads/abc"
                                      << "abc.jpg";
        QTest::newRow("no segment") << "http://h/"
                                    << "tovi-42.jpg";
        QTest::newRow("no path") << "http://h"
                                 << "tovi-42.jpg";
        QTest::newRow("encoded traversal") << "http://h/x/..%2F..%2Fetc%2Fpasswd"
                                           << "passwd.jpg";
        QTest::newRow("encoded backslash") << "http://h/x/..%5C..%5Cevil.png"
                                           << "_.._evil.png";
        QTest::newRow("dot-dot only") << "http://h/x/%2E%2E"
                                      << "tovi-42.jpg";
        QTest::newRow("hidden name") << "http://h/x/.bashrc"
                                     << "bashrc.jpg";
        QTest::newRow("control chars") << "http://h/x/a%0Ab.png"
                                       << "a_b.png";
    }
    void saveName() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        const QString got = SafeFileName::forImageUrl(url, 42);
        QCOMPARE(got, name);
        QVERIFY(!got.contains(u'/') && !got.contains(u'\\') && got != QLatin1String(".."));
    }
};

QTEST_GUILESS_MAIN(TestMessageActions)
#include "test_message_actions.moc"

#include "utils/message_actions.h"
#include "utils/safe_file_name.h"

#include <QtTest>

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

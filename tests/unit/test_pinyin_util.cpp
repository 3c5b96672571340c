#include "utils/friend_names.h"
#include "utils/pinyin_util.h"

#include <QJsonObject>
#include <QtTest>

class TestPinyinUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conversions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QChar>("letter");

        QTest::newRow("张三") << "张三"
                              << "zhangsan"
                              << "zs" << QChar('Z');
        QTest::newRow("traditional 張偉") << "張偉"
                                          << "zhangwei"
                                          << "zw" << QChar('Z');
        QTest::newRow("mixed latin keeps its letters") << "Amy张"
                                                       << "amyzhang"
                                                       << "amyz" << QChar('A');
        QTest::newRow("space between characters is kept") << "张 三"
                                                          << "zhang san"
                                                          << "z s" << QChar('Z');
        QTest::newRow("〇 counts as Chinese") << "〇七"
                                              << "lingqi"
                                              << "lq" << QChar('L');
        QTest::newRow("lower-case latin") << "bob"
                                          << "bob"
                                          << "bob" << QChar('B');
        QTest::newRow("upper-case latin") << "Bob"
                                          << "bob"
                                          << "bob" << QChar('B');
        QTest::newRow("digit") << "123"
                               << "123"
                               << "123" << QChar('#');
        QTest::newRow("symbol") << "@张三"
                                << "@zhangsan"
                                << "@zs" << QChar('#');
        QTest::newRow("emoji") << "😀小明"
                               << "😀xiaoming"
                               << "😀xm" << QChar('#');
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QChar('#');
        QTest::newRow("blank") << "   "
                               << "   "
                               << "   " << QChar('#');
        QTest::newRow("surrounding spaces") << " 李四 "
                                            << " lisi "
                                            << " ls " << QChar('L');
        QTest::newRow("accented latin is not an index letter") << "Émile"
                                                               << "émile"
                                                               << "émile" << QChar('#');
        // A character the converter has no reading for contributes nothing to
        // the full pinyin and makes the initials fall back to the text.
        QTest::newRow("unread character") << QString::fromUtf8("王\U0002A700") << "wang"
                                          << QString::fromUtf8("王\U0002A700") << QChar('#');
    }
    void conversions() {
        QFETCH(QString, text);
        QTEST(PinyinUtil::full(text), "full");
        QTEST(PinyinUtil::initials(text), "initials");
        QTEST(PinyinUtil::firstLetter(text), "letter");
    }

    void conversionIsCachedPerText() {
        PinyinUtil::clearCachesForTests();
        QCOMPARE(PinyinUtil::cachedTextsForTests(), 0);
        PinyinUtil::full(QStringLiteral("王五"));
        PinyinUtil::initials(QStringLiteral("王五"));
        PinyinUtil::sortKey(QStringLiteral("王五"));
        QCOMPARE(PinyinUtil::cachedTextsForTests(), 1);
        PinyinUtil::full(QStringLiteral("赵六"));
        QCOMPARE(PinyinUtil::cachedTextsForTests(), 2);
    }

    // A friends list converted on a worker ends up with the same readings as
    // one converted name by name, and names already known are not redone.
    void convertedElsewhereMatchesConvertedHere() {
        const QStringList names = {"张三", "張偉", "Amy张", "😀小明", "", "张三", "〇七"};
        QHash<QString, QPair<QString, QString>> expected;
        for (const QString &n : names) {
            expected.insert(n, {PinyinUtil::full(n), PinyinUtil::initials(n)});
        }
        PinyinUtil::clearCachesForTests();
        PinyinUtil::full(QStringLiteral("〇七"));
        QFuture<PinyinUtil::Converted> f = PinyinUtil::convertElsewhere(names);
        f.waitForFinished();
        const PinyinUtil::Converted converted = f.result();
        QCOMPARE(converted.size(), 4);  // no blank, no repeat, no cached one
        PinyinUtil::cacheConverted(converted);
        QCOMPARE(PinyinUtil::cachedTextsForTests(), 5);
        for (const QString &n : names) {
            QCOMPARE(PinyinUtil::full(n), expected.value(n).first);
            QCOMPARE(PinyinUtil::initials(n), expected.value(n).second);
        }
    }

    void matches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");

        QTest::newRow("initials") << "张三"
                                  << "zs" << true;
        QTest::newRow("initials upper case") << "张三"
                                             << "ZS" << true;
        QTest::newRow("full prefix with spaces around") << "张三"
                                                        << "  zhangs " << true;
        QTest::newRow("full") << "张三"
                              << "zhangsan" << true;
        QTest::newRow("character") << "张三"
                                   << "张" << true;
        QTest::newRow("space inside the query") << "张三"
                                                << "zhang san" << false;
        QTest::newRow("other name") << "张三"
                                    << "ls" << false;
        QTest::newRow("traditional text, simplified pinyin") << "張偉"
                                                             << "zhangw" << true;
        QTest::newRow("traditional text, traditional query") << "張偉"
                                                             << "偉" << true;
        QTest::newRow("latin case-insensitive") << "Lily"
                                                << "LI" << true;
        QTest::newRow("empty query") << "张三"
                                     << "   " << true;
        QTest::newRow("empty text") << ""
                                    << "z" << false;
        QTest::newRow("empty text, empty query") << ""
                                                 << "" << true;
    }
    void matches() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QTEST(PinyinUtil::matches(text, query), "expected");
    }

    void matchesAnySkipsMissingTexts() {
        QVERIFY(PinyinUtil::matchesAny({QString(), QStringLiteral("张三")}, QStringLiteral("zs")));
        QVERIFY(!PinyinUtil::matchesAny({QString(), QString()}, QStringLiteral("zs")));
        QVERIFY(PinyinUtil::matchesAny({}, QStringLiteral(" ")));
        QVERIFY(!PinyinUtil::matchesAny({}, QStringLiteral("a")));
    }

    void sortsByPinyinWithHashNamesLast() {
        QStringList names = {QStringLiteral("123"),
                             QStringLiteral("😀"),
                             QStringLiteral("Zoe"),
                             QStringLiteral("张三"),
                             QStringLiteral("bob"),
                             QStringLiteral("阿明"),
                             QString(),
                             QStringLiteral("Bob"),
                             QStringLiteral("李四"),
                             QStringLiteral("~tilde")};
        PinyinUtil::sortNames(names);
        const QStringList lettered = names.mid(0, 6);
        QCOMPARE(lettered, (QStringList{QStringLiteral("阿明"), QStringLiteral("bob"),
                                        QStringLiteral("Bob"), QStringLiteral("李四"),
                                        QStringLiteral("张三"), QStringLiteral("Zoe")}));
        for (const QString &n : names.mid(6)) {
            QCOMPARE(PinyinUtil::firstLetter(n), QChar('#'));
        }
        QVERIFY(PinyinUtil::compare(QStringLiteral("Zoe"), QStringLiteral("123")) < 0);
        QVERIFY(PinyinUtil::compare(QStringLiteral("Zzz"), QString()) < 0);
        QCOMPARE(PinyinUtil::compare(QStringLiteral("bob"), QStringLiteral("Bob")), 0);
        QVERIFY(PinyinUtil::lessThan(QStringLiteral("李四"), QStringLiteral("张三")));
        QCOMPARE(PinyinUtil::sortKey(QStringLiteral("张三")), QStringLiteral("zzhangsan"));
        QCOMPARE(PinyinUtil::sortKey(QStringLiteral("9号")), QStringLiteral("~9hao"));
    }

    void displayName_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remark wins")
            << QJsonObject{{"remark", "老张"}, {"nickname", "Zhang"}} << "老张";
        QTest::newRow("empty remark")
            << QJsonObject{{"remark", ""}, {"nickname", "Lily"}} << "Lily";
        QTest::newRow("null remark")
            << QJsonObject{{"remark", QJsonValue()}, {"nickname", "Lily"}} << "Lily";
        QTest::newRow("numeric nickname") << QJsonObject{{"nickname", 42}} << "42";
        QTest::newRow("nothing") << QJsonObject{{"id", 7}} << "";
    }
    void displayName() {
        QFETCH(QJsonObject, record);
        QTEST(friendDisplayName(record), "expected");
    }

    void nameless_friend_sorts_under_hash() {
        const QString name = friendDisplayName(QJsonObject{{"id", 7}});
        QCOMPARE(PinyinUtil::firstLetter(name), QChar('#'));
        QVERIFY(PinyinUtil::compare(QStringLiteral("Zed"), name) < 0);
    }

    void friendMatches_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        const QJsonObject tom{{"id", 1},
                              {"nickname", "小明"},
                              {"remark", "同事"},
                              {"xid", "Tom_01"},
                              {"phone", 13800138000LL}};
        QTest::newRow("xid, any case") << tom << "TOM" << true;
        QTest::newRow("phone number, given as a number") << tom << "0013800" << true;
        QTest::newRow("nickname by pinyin") << tom << "xiaom" << true;
        QTest::newRow("remark by initials") << tom << "ts" << true;
        QTest::newRow("no pinyin on the xid") << QJsonObject{{"xid", "张三"}} << "zs" << false;
        QTest::newRow("nothing matches") << tom << "lisi" << false;
        QTest::newRow("empty query") << QJsonObject{} << " " << true;
        QTest::newRow("no fields") << QJsonObject{} << "a" << false;
    }
    void friendMatches() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, query);
        QTEST(::friendMatches(record, query), "expected");
    }
};

QTEST_GUILESS_MAIN(TestPinyinUtil)
#include "test_pinyin_util.moc"

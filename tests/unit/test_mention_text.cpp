#include "utils/mention_text.h"

#include <QtTest>

using MentionText::Inserted;
using MentionText::Query;

// Where "|" stands in a case, the cursor is.
namespace {
std::pair<QString, int> split(QString withCursor) {
    const int at = int(withCursor.indexOf(u'|'));
    withCursor.remove(at, 1);
    return {withCursor, at};
}
}  // namespace

class TestMentionText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void query_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");  // -1: no query
        QTest::addColumn<QString>("query");
        QTest::newRow("just typed @") << "hi @|" << 3 << "";
        QTest::newRow("letters lower-cased") << "@Zh|" << 0 << "zh";
        QTest::newRow("cursor inside the name") << "@abc| def" << 0 << "abc";
        QTest::newRow("a space ends it") << "@abc |" << -1 << "";
        QTest::newRow("a line break ends it") << "@abc\nx|" << -1 << "";
        QTest::newRow("no @") << "hello|" << -1 << "";
        QTest::newRow("the nearest @") << "@a @b|" << 3 << "b";
        QTest::newRow("cursor before the @") << "|@a" << -1 << "";
    }
    void query() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, query);
        const auto [t, cursor] = split(text);
        const auto got = MentionText::queryAt(t, cursor);
        if (start < 0) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            QCOMPARE(*got, (Query{start, query}));
        }
    }

    void outOfRangeCursor() {
        QVERIFY(!MentionText::queryAt(QStringLiteral("@a"), 5));
        QVERIFY(!MentionText::queryAt(QStringLiteral("@a"), -1));
    }

    void insert_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("result");
        QTest::newRow("replaces the query") << "hi @zh|" << 3 << "hi @张三 |";
        QTest::newRow("keeps what follows") << "@z| ok" << 0 << "@张三 | ok";
        QTest::newRow("no start: at the cursor") << "a|b" << -1 << "a@张三 |b";
        QTest::newRow("start after the cursor: at the cursor") << "a|b" << 2 << "a@张三 |b";
    }
    void insert() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, result);
        const auto [t, cursor] = split(text);
        const auto [want, wantCursor] = split(result);
        QCOMPARE(MentionText::insert(t, start, cursor, QStringLiteral("张三")),
                 (Inserted{want, wantCursor}));
    }
};

QTEST_GUILESS_MAIN(TestMentionText)
#include "test_mention_text.moc"

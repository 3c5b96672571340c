// The forward choice: rows of a filtered list map to the right
// conversations, ticks survive the search, and the result keeps the
// candidates' order whatever order they were ticked in.

#include "state/forward_choice.h"

#include <QtTest>

namespace {

ConversationItem conv(const QString &id, const QString &name) {
    ConversationItem c;
    c.id = id;
    c.name = name;
    return c;
}

QStringList ids(const QList<ConversationItem> &items) {
    QStringList out;
    for (const ConversationItem &it : items) {
        out << it.id;
    }
    return out;
}

// One step: search for `query`, then tick the given rows of what is shown.
struct Step {
    QString query;
    QList<int> rows;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestForwardChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choose_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("count");

        QTest::newRow("no search") << QList<Step>{{QString(), {2, 0}}}
                                   << QStringList{"a", "b", "c", "d"} << QStringList{"a", "c"} << 2;
        QTest::newRow("row of the filtered list") << QList<Step>{{QStringLiteral("zh"), {1}}}
                                                  << QStringList{"a", "d"} << QStringList{"d"} << 1;
        QTest::newRow("initials, ticked in reverse across searches")
            << QList<Step>{{QStringLiteral("ww"), {0}},
                           {QStringLiteral("  ls "), {0}},
                           {QStringLiteral("张"), {1, 0}}}
            << QStringList{"a", "d"} << QStringList{"a", "b", "c", "d"} << 4;
        QTest::newRow("second tick clears, blank search shows all")
            << QList<Step>{{QStringLiteral("li"), {0, 0}}, {QStringLiteral("  "), {3}}}
            << QStringList{"a", "b", "c", "d"} << QStringList{"d"} << 1;
        QTest::newRow("rows out of range and no match")
            << QList<Step>{{QString(), {-1, 4}}, {QStringLiteral("xyz"), {0}}} << QStringList{}
            << QStringList{} << 0;
    }

    void choose() {
        QFETCH(const QList<Step>, steps);
        QFETCH(const QStringList, shown);
        QFETCH(const QStringList, selected);
        QFETCH(const int, count);

        ForwardChoice choice({conv("a", QStringLiteral("张三")), conv("b", QStringLiteral("李四")),
                              conv("c", QStringLiteral("王五")),
                              conv("d", QStringLiteral("张伟"))});
        for (const Step &s : steps) {
            choice.filter(s.query);
            for (const int row : s.rows) {
                const bool inRange = row >= 0 && row < choice.shown().size();
                QCOMPARE(choice.toggleRow(row), inRange);
            }
        }
        QCOMPARE(ids(choice.shown()), shown);
        QCOMPARE(ids(choice.selected()), selected);
        QCOMPARE(choice.count(), count);
        QCOMPARE(choice.isEmpty(), count == 0);
        for (int row = 0; row < choice.shown().size(); ++row) {
            QCOMPARE(choice.isRowChosen(row), selected.contains(choice.shown().at(row).id));
        }
    }

    // Who takes a forward: never an official account, nor the chat it comes
    // from, found by its key or, when the key is written otherwise, by its peer
    // or group.
    void targets() {
        auto typed = [](const QString &id, const char *kind, const QString &peer,
                        const QString &group) {
            ConversationItem c = conv(id, id);
            c.kind = QLatin1String(kind);
            if (!peer.isEmpty()) {
                c.peerId = peer;
            }
            if (!group.isEmpty()) {
                c.groupId = group;
            }
            return c;
        };
        const QList<ConversationItem> items = {
            typed("p2p:7", "p2p", "7", {}),      typed("u7", "p2p", "7", {}),
            typed("p2p:8", "p2p", "8", {}),      typed("group:g1", "group", {}, "g1"),
            typed("g1", "group", {}, "g1"),      typed("group:g2", "group", {}, "g2"),
            typed("news", "official", {}, {}),
        };
        QCOMPARE(ids(ForwardChoice::targets(items)),
                 QStringList({"p2p:7", "u7", "p2p:8", "group:g1", "g1", "group:g2"}));
        QCOMPARE(ids(ForwardChoice::targets(items, ForwardChoice::From{"p2p:7", false, {}, "7"})),
                 QStringList({"p2p:8", "group:g1", "g1", "group:g2"}));
        QCOMPARE(
            ids(ForwardChoice::targets(items, ForwardChoice::From{"group:g1", true, "g1", {}})),
            QStringList({"p2p:7", "u7", "p2p:8", "group:g2"}));
        // A group's id never matches a peer's.
        QCOMPARE(ids(ForwardChoice::targets(items, ForwardChoice::From{"x", true, "7", {}})),
                 QStringList({"p2p:7", "u7", "p2p:8", "group:g1", "g1", "group:g2"}));
    }
};

QTEST_GUILESS_MAIN(TestForwardChoice)
#include "test_forward_choice.moc"

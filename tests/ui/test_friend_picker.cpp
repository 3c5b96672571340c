// The friend picker: its search (pinyin, remark, 汀语号, phone), letter
// headers and index, ticking by mouse and keys, and the chosen strip.

#include "utils/pinyin_util.h"
#include "widgets/chosen_friends_strip.h"
#include "widgets/friend_picker.h"
#include "widgets/friend_picker_model.h"
#include "widgets/letter_index_bar.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

UserRecord friendOf(const QString &id, const QString &nickname, const QString &remark = {},
                    const QString &xid = {}, const QString &phone = {}) {
    return UserRecord(QJsonObject{
        {"id", id}, {"nickname", nickname}, {"remark", remark}, {"xid", xid}, {"phone", phone}});
}

QList<UserRecord> sampleFriends() {
    return {friendOf("1", "张三", {}, "zs_01", "13800000001"),
            friendOf("2", "Lily", "李老师", "lily88"),
            friendOf("3", "bob"),
            friendOf("4", "Bob"),
            friendOf("5", "123"),
            friendOf("6", "王五", {}, "Tom_01", "13912345678"),
            friendOf("7", ""),
            friendOf("8", "阿杰")};
}

QStringList shownNames(const FriendPickerModel &m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) {
        out << (m.isHeader(i)
                    ? "[" + m.index(i).data(FriendPickerModel::LetterRole).toString() + "]"
                    : m.index(i).data(FriendPickerModel::NameRole).toString());
    }
    return out;
}

}  // namespace

class TestFriendPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("initials") << "zs" << QStringList{"1"};
        QTest::newRow("initials upper") << "ZS" << QStringList{"1"};
        QTest::newRow("full pinyin") << "zhangsan" << QStringList{"1"};
        QTest::newRow("partial pinyin, spaces") << "  zhangs " << QStringList{"1"};
        QTest::newRow("hanzi") << "张三" << QStringList{"1"};
        QTest::newRow("one hanzi") << "张" << QStringList{"1"};
        QTest::newRow("space inside") << "zhang san" << QStringList{};
        QTest::newRow("remark") << "李老师" << QStringList{"2"};
        QTest::newRow("remark initials") << "lls" << QStringList{"2"};
        QTest::newRow("nickname under remark") << "lily" << QStringList{"2"};
        QTest::newRow("xid any case") << "TOM" << QStringList{"6"};
        QTest::newRow("phone") << "139123" << QStringList{"6"};
        QTest::newRow("one letter") << "w" << QStringList{"6"};
        QTest::newRow("nothing") << "qqqq" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        FriendPicker picker({});
        picker.setFriends(sampleFriends());
        picker.searchField()->setText(query);
        QStringList got;
        for (int i = 0; i < picker.model()->rowCount(); ++i) {
            got << picker.model()->idAt(i);
        }
        got.sort();
        QCOMPARE(got, ids);
        QCOMPARE(picker.emptyText(), ids.isEmpty() ? QStringLiteral("没有匹配的好友") : QString());
    }

    void lettersAndOrder() {
        FriendPicker::Options opts;
        opts.showIndex = true;
        FriendPicker picker(opts);
        QAbstractItemModelTester tester(picker.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        picker.setFriends(sampleFriends());
        // "#" names (digits, empty) come after every letter; bob and Bob share "B".
        QCOMPARE(shownNames(*picker.model()),
                 (QStringList{"[A]", "阿杰", "[B]", "bob", "Bob", "[L]", "李老师", "[W]", "王五",
                              "[Z]", "张三", "[#]", "", "123"}));
        picker.show();
        QVERIFY(picker.indexShown());
        QVERIFY(picker.letterIndex()->isAvailable('#'));
        QVERIFY(!picker.letterIndex()->isAvailable('C'));
        // A search drops headers and the index; clearing brings both back.
        picker.searchField()->setText("b");
        QVERIFY(!picker.model()->isHeader(0));
        QVERIFY(!picker.indexShown());
        picker.searchField()->clear();
        QVERIFY(picker.model()->isHeader(0));
        QVERIFY(picker.indexShown());
    }

    void jumpIsClampedAndAbsentLettersDoNothing() {
        FriendPicker::Options opts;
        opts.showIndex = true;
        opts.compact = true;
        FriendPicker picker(opts);
        QList<UserRecord> many;
        for (int i = 0; i < 40; ++i) {
            many << friendOf(QString::number(i), QStringLiteral("阿%1").arg(i));
        }
        many << friendOf("z1", "张一") << friendOf("n1", "9号");
        picker.setFriends(many);
        picker.resize(300, 400);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QScrollBar *bar = picker.listView()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // "Z" sits near the end: the jump stops at the list's end.
        QCOMPARE(picker.jumpTarget('Z'), bar->maximum());
        QVERIFY(picker.jumpTo('#'));
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(picker.jumpTarget('A'), 0);
        QVERIFY(!picker.jumpTo('C'));
        // Clicking a grey letter does nothing either.
        const int before = bar->value();
        LetterIndexBar *index = picker.letterIndex();
        const QString cells = LetterIndexBar::cells();
        QTest::mouseClick(index, Qt::LeftButton, {},
                          index->cellRect(int(cells.indexOf('C'))).center());
        QTest::qWait(250);
        QCOMPARE(bar->value(), before);
        QTest::mouseClick(index, Qt::LeftButton, {}, index->cellRect(0).center());
        QTRY_COMPARE(bar->value(), 0);
    }

    void tickingByMouseAndKeys() {
        FriendPicker::Options opts;
        opts.compact = true;
        FriendPicker picker(opts);
        picker.setFriends(sampleFriends());
        picker.resize(320, 480);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy toggled(&picker, &FriendPicker::toggled);
        QListView *list = picker.listView();
        const QRect first = list->visualRect(picker.model()->index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(picker.selectedIds(), QStringList{picker.model()->idAt(0)});
        QVERIFY(picker.countLabel()->isVisible());
        QCOMPARE(picker.countLabel()->text(), QStringLiteral("已选 1 人"));
        // Down from the search field, Down again, Space ticks the second friend.
        picker.searchField()->setFocus();
        QTest::keyClick(picker.searchField(), Qt::Key_Down);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(picker.selectedIds(),
                 (QStringList{picker.model()->idAt(0), picker.model()->idAt(1)}));
        QVERIFY(picker.model()->index(1).data(FriendPickerModel::CheckedRole).toBool());
        QVERIFY(picker.model()->index(1).data(Qt::AccessibleTextRole).toString().endsWith("已选"));
        // Space again unticks; typing in the list searches.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(picker.selectedIds().size(), 1);
        QTest::keyClicks(list, "zs");
        QVERIFY(picker.searchField()->hasFocus());
        QCOMPARE(picker.searchField()->text(), QStringLiteral("zs"));
        QCOMPARE(picker.model()->rowCount(), 1);
        QCOMPARE(toggled.count(), 3);
    }

    void chosenStripInChoiceOrder() {
        FriendPicker::Options opts;
        opts.showSelectedBar = true;
        FriendPicker picker(opts);
        picker.setFriends(sampleFriends());
        picker.resize(360, 500);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(!picker.chosenStrip()->isVisible());
        picker.toggle("6");
        picker.toggle("1");
        picker.toggle("ghost");  // chosen elsewhere, not a friend here
        QVERIFY(picker.chosenStrip()->isVisible());
        QCOMPARE(picker.chosenStrip()->ids(), (QStringList{"6", "1", "ghost"}));
        QCOMPARE(picker.chosenStrip()->model()->index(2, 0).data().toString(), QString());
        // The compact count line is for the dense layout only.
        QVERIFY(!picker.countLabel()->isVisible());
        // Clicking a chosen friend in the strip unchooses it.
        ChosenFriendsStrip *strip = picker.chosenStrip();
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
                          strip->visualRect(strip->model()->index(0, 0)).center());
        QCOMPARE(picker.selectedIds(), (QStringList{"1", "ghost"}));
        picker.toggle("1");
        picker.toggle("ghost");
        QVERIFY(!picker.chosenStrip()->isVisible());
    }

    void emptyList() {
        FriendPicker picker({});
        picker.setFriends({});
        QCOMPARE(picker.emptyText(), QStringLiteral("暂无好友"));
    }
};

QTEST_MAIN(TestFriendPicker)
#include "test_friend_picker.moc"

#include "utils/time_display.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>
#include <limits>

namespace {

// Epoch ms of a Beijing wall-clock time, computed without any zone database.
qint64 bj(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch() -
           8LL * 3600 * 1000;
}

qint64 utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

// Runs once per machine zone (see test_time_display.cmake): the labels must
// not change with it.
class TestTimeDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qInfo() << "machine zone" << QTimeZone::systemTimeZoneId() << qgetenv("TZ");
    }
    void cleanup() { TimeDisplay::setNowProvider({}); }

    void listAndDivider_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("then");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("divider");

        QTest::newRow("yesterday 23:59 seen at 00:01")
            << bj(2026, 3, 10, 0, 1) << bj(2026, 3, 9, 23, 59) << "昨天"
            << "昨天 23:59";
        QTest::newRow("16:30 UTC is 00:30 the next Beijing day")
            << bj(2026, 3, 10, 10, 0) << utc(2026, 3, 9, 16, 30) << "00:30"
            << "00:30";
        QTest::newRow("earlier today, zero padded")
            << bj(2026, 3, 10, 23, 59) << bj(2026, 3, 10, 9, 5) << "09:05"
            << "09:05";
        QTest::newRow("six days back is a weekday")
            << bj(2026, 3, 14, 12, 0) << bj(2026, 3, 8, 12, 0) << "周日"
            << "周日 12:00";
        QTest::newRow("exactly seven days back shows month and day")
            << bj(2026, 3, 14, 12, 0) << bj(2026, 3, 7, 12, 0) << "3/7"
            << "3月7日 12:00";
        QTest::newRow("future day is a weekday")
            << bj(2026, 3, 10, 10, 0) << bj(2026, 3, 12, 8, 0) << "周四"
            << "周四 08:00";
        QTest::newRow("far future is a weekday too")
            << bj(2026, 3, 10, 10, 0) << bj(2026, 4, 10, 8, 0) << "周五"
            << "周五 08:00";
        QTest::newRow("last year within the week is a weekday")
            << bj(2026, 1, 2, 8, 0) << bj(2025, 12, 31, 22, 0) << "周三"
            << "周三 22:00";
        QTest::newRow("other year")
            << bj(2026, 1, 5, 8, 0) << bj(2025, 12, 25, 9, 5) << "2025/12/25"
            << "2025/12/25 09:05";
        QTest::newRow("Beijing new year while UTC is still in the old one")
            << bj(2026, 1, 20, 8, 0) << utc(2025, 12, 31, 16, 30) << "1/1"
            << "1月1日 00:30";
        // Instants no record holds are shown at the nearest end of the years it does.
        QTest::newRow("most negative instant")
            << bj(2026, 1, 20, 8, 0) << std::numeric_limits<qint64>::min() << "1970/1/1"
            << "1970/1/1 08:00";
        QTest::newRow("largest instant")
            << bj(2026, 1, 20, 8, 0) << std::numeric_limits<qint64>::max() << "周六"
            << "周六 07:59";
    }
    void listAndDivider() {
        QFETCH(qint64, now);
        QFETCH(qint64, then);
        TimeDisplay::setNowProvider([now] { return now; });
        QTEST(formatConvListTime(then), "list");
        QTEST(formatChatDivider(then), "divider");
    }

    void dayLabel_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("then");
        QTest::addColumn<QString>("expected");

        const qint64 now = bj(2026, 3, 14, 12, 0);  // a Saturday
        QTest::newRow("today at midnight") << now << bj(2026, 3, 14, 0, 0) << "今天";
        QTest::newRow("yesterday just before midnight") << now << bj(2026, 3, 13, 23, 59) << "昨天";
        QTest::newRow("16:30 UTC is the next Beijing day")
            << now << utc(2026, 3, 13, 16, 30) << "今天";
        QTest::newRow("two days back is a weekday") << now << bj(2026, 3, 12, 8, 0) << "星期四";
        QTest::newRow("six days back is a weekday") << now << bj(2026, 3, 8, 8, 0) << "星期日";
        QTest::newRow("seven days back is a date") << now << bj(2026, 3, 7, 8, 0) << "3月7日";
        QTest::newRow("last year within the week is a weekday")
            << bj(2026, 1, 2, 8, 0) << bj(2025, 12, 31, 22, 0) << "星期三";
        QTest::newRow("other year") << now << bj(2025, 12, 1, 9, 0) << "2025年12月1日";
        QTest::newRow("Beijing new year while UTC is still in the old one")
            << bj(2026, 1, 20, 8, 0) << utc(2025, 12, 31, 16, 30) << "1月1日";
    }
    void dayLabel() {
        QFETCH(qint64, now);
        QFETCH(qint64, then);
        TimeDisplay::setNowProvider([now] { return now; });
        QTEST(formatDayLabel(then), "expected");
    }

    void sameDay_data() {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("morning and night")
            << bj(2026, 3, 9, 0, 0) << bj(2026, 3, 9, 23, 59) << true;
        QTest::newRow("across Beijing midnight")
            << bj(2026, 3, 9, 23, 59) << bj(2026, 3, 10, 0, 0) << false;
        QTest::newRow("one UTC day, two Beijing days")
            << utc(2026, 3, 9, 15, 59) << utc(2026, 3, 9, 16, 0) << false;
    }
    void sameDay() {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QTEST(sameDisplayDay(a, b), "same");
    }

    // The day a chat's history is looked up by: Beijing's, whatever the zone.
    void dayStart_data() {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("start");
        QTest::newRow("Beijing midnight")
            << bj(2026, 3, 9, 0, 0) << QDate(2026, 3, 9) << bj(2026, 3, 9, 0, 0);
        QTest::newRow("its last minute")
            << bj(2026, 3, 9, 23, 59) << QDate(2026, 3, 9) << bj(2026, 3, 9, 0, 0);
        QTest::newRow("late on a UTC day: the next Beijing day")
            << utc(2026, 3, 9, 16, 0) << QDate(2026, 3, 10) << bj(2026, 3, 10, 0, 0);
        QTest::newRow("into the next year")
            << utc(2026, 12, 31, 16, 0) << QDate(2027, 1, 1) << bj(2027, 1, 1, 0, 0);
    }
    void dayStart() {
        QFETCH(qint64, time);
        QFETCH(QDate, day);
        QFETCH(qint64, start);
        QCOMPARE(displayDayOf(time), day);
        QCOMPARE(displayDayStartMs(day), start);
    }

    void listShowsNothingWithoutTime() { QCOMPARE(formatConvListTime(0), QString()); }

    // A stored or received time may be any 64-bit number: every label still
    // comes out (the sanitizer build fails on an overflow on the way).
    void extremeTimesStillGetALabel() {
        TimeDisplay::setNowProvider([] { return bj(2026, 3, 10, 15, 0); });
        for (const qint64 ms :
             {std::numeric_limits<qint64>::min(), qint64(-100'000'000'000'000'000),
              std::numeric_limits<qint64>::max()}) {
            QVERIFY(!formatConvListTime(ms).isEmpty());
            QVERIFY(!formatChatDivider(ms).isEmpty());
            QVERIFY(!formatDayLabel(ms).isEmpty());
            QVERIFY(!formatLastSeen(ms, false).isEmpty());
            QVERIFY(sameDisplayDay(ms, ms));
        }
    }

    void lastSeen_data() {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<std::optional<qint64>>("lastSeen");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("expected");

        const qint64 now = bj(2026, 3, 10, 15, 0);
        const auto ago = [now](qint64 ms) { return std::optional<qint64>(now - ms); };
        const std::optional<qint64> none;
        QTest::newRow("online ignores last seen") << now << ago(86'400'000) << true << "在线";
        QTest::newRow("online without last seen") << now << none << true << "在线";
        QTest::newRow("absent") << now << none << false << "";
        QTest::newRow("zero") << now << std::optional<qint64>(0) << false << "";
        QTest::newRow("4:59 ago") << now << ago(299'999) << false << "在线";
        QTest::newRow("5:00 ago") << now << ago(300'000) << false << "5 分钟前在线";
        QTest::newRow("59:59 ago") << now << ago(3'599'999) << false << "59 分钟前在线";
        QTest::newRow("one hour ago today") << now << ago(3'600'000) << false << "今天 14:00 在线";
        QTest::newRow("ahead of our clock") << now << ago(-60'000) << false << "在线";
        QTest::newRow("yesterday")
            << now << std::optional<qint64>(bj(2026, 3, 9, 23, 0)) << false << "昨天 23:00 在线";
        QTest::newRow("this week")
            << now << std::optional<qint64>(bj(2026, 3, 7, 9, 5)) << false << "周六 09:05 在线";
        QTest::newRow("this year")
            << now << std::optional<qint64>(bj(2026, 3, 3, 9, 5)) << false << "3月3日 在线";
        QTest::newRow("other year")
            << now << std::optional<qint64>(bj(2025, 12, 25, 9, 5)) << false << "2025/12/25 在线";
        QTest::newRow("today across the UTC date line")
            << bj(2026, 3, 10, 7, 0) << std::optional<qint64>(utc(2026, 3, 9, 16, 30)) << false
            << "今天 00:30 在线";
        QTest::newRow("most negative instant")
            << now << std::optional<qint64>(std::numeric_limits<qint64>::min()) << false
            << "1970/1/1 在线";
        QTest::newRow("clock at the largest instant")
            << std::numeric_limits<qint64>::max() << std::optional<qint64>(now) << false
            << "2026/3/10 在线";
    }
    void lastSeen() {
        QFETCH(qint64, now);
        QFETCH(std::optional<qint64>, lastSeen);
        QFETCH(bool, online);
        TimeDisplay::setNowProvider([now] { return now; });
        QTEST(formatLastSeen(lastSeen, online), "expected");
    }

    void systemClockIsTheDefault() {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 n = TimeDisplay::nowMs();
        QVERIFY(n >= before && n - before < 5'000);
        QCOMPARE(formatLastSeen(n - 1000, false), QStringLiteral("在线"));
    }
};

QTEST_GUILESS_MAIN(TestTimeDisplay)
#include "test_time_display.moc"

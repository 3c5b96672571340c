// How old a moment reads on the desktop and on the phone.

#include "utils/moment_time.h"
#include "utils/time_display.h"

#include <QDateTime>
#include <QtTest>

class TestMomentTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { TimeDisplay::setNowProvider({}); }

    void ages_data() {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("phone");
        constexpr qint64 min = 60'000;
        QTest::newRow("59 seconds") << qint64(59'000) << "刚刚" << "刚刚";
        QTest::newRow("in the future") << qint64(-5 * min) << "刚刚" << "刚刚";
        QTest::newRow("5 minutes") << 5 * min << "5分钟前" << "5 分钟前";
        QTest::newRow("61 minutes") << 61 * min << "1小时前" << "1 小时前";
        QTest::newRow("23 hours 59") << (24 * 60 - 1) * min << "23小时前" << "23 小时前";
        QTest::newRow("6 days") << 6 * 24 * 60 * min << "6天前" << "6 天前";
    }
    void ages() {
        QFETCH(qint64, ageMs);
        QFETCH(QString, desktop);
        QFETCH(QString, phone);
        const qint64 now = QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toMSecsSinceEpoch();
        TimeDisplay::setNowProvider([now] { return now; });
        QCOMPARE(MomentTime::desktopText(now - ageMs), desktop);
        QCOMPARE(MomentTime::phoneText(now - ageMs), phone);
    }

    // A week and more: the date, with leading zeros on the desktop only.
    void olderShowsTheDate() {
        const qint64 created = QDateTime(QDate(2026, 3, 7), QTime(9, 30)).toMSecsSinceEpoch();
        TimeDisplay::setNowProvider([created] { return created + 8LL * 24 * 3600 * 1000; });
        QCOMPARE(MomentTime::desktopText(created), QStringLiteral("03-07"));
        QCOMPARE(MomentTime::phoneText(created), QStringLiteral("3月7日"));
        QCOMPARE(MomentTime::desktopText(std::nullopt), QString());
    }
};

QTEST_GUILESS_MAIN(TestMomentTime)
#include "test_moment_time.moc"

#include "utils/time_display.h"

#include "utils/json_read.h"

#include <QDate>
#include <QDateTime>
#include <array>

namespace {

constexpr qint64 kBeijingOffsetMs = 8LL * 3600 * 1000;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kUnixEpochJulianDay = 2440588;

TimeDisplay::NowProvider &provider() {
    static TimeDisplay::NowProvider p;
    return p;
}

struct BeijingTime {
    qint64 dayNumber = 0;  // days since 1970-01-01 in Beijing time
    QDate date;
    int hour = 0;
    int minute = 0;
};

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Plain offset arithmetic on the instant, so the result never depends on the
// machine's zone or its daylight-saving rules. Instants outside the years the
// records hold are taken at the nearest end, so the date stays valid.
BeijingTime toBeijing(qint64 ms) {
    const qint64 shifted = json::clampTimeMs(ms) + kBeijingOffsetMs;
    BeijingTime t;
    t.dayNumber = floorDiv(shifted, kDayMs);
    const qint64 msOfDay = shifted - t.dayNumber * kDayMs;
    t.date = QDate::fromJulianDay(t.dayNumber + kUnixEpochJulianDay);
    t.hour = int(msOfDay / 3'600'000);
    t.minute = int(msOfDay % 3'600'000 / 60'000);
    return t;
}

BeijingTime nowBeijing() {
    return toBeijing(TimeDisplay::nowMs());
}

QString hhmm(const BeijingTime &t) {
    return QStringLiteral("%1:%2")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'));
}

QString weekdayName(const BeijingTime &t) {
    static const std::array<QString, 7> names = {QStringLiteral("周一"), QStringLiteral("周二"),
                                                 QStringLiteral("周三"), QStringLiteral("周四"),
                                                 QStringLiteral("周五"), QStringLiteral("周六"),
                                                 QStringLiteral("周日")};
    return names.at(size_t(t.date.dayOfWeek() - 1));
}

QString longWeekdayName(const BeijingTime &t) {
    static const std::array<QString, 7> names = {QStringLiteral("星期一"), QStringLiteral("星期二"),
                                                 QStringLiteral("星期三"), QStringLiteral("星期四"),
                                                 QStringLiteral("星期五"), QStringLiteral("星期六"),
                                                 QStringLiteral("星期日")};
    return names.at(size_t(t.date.dayOfWeek() - 1));
}

QString yearMonthDay(const BeijingTime &t) {
    return QStringLiteral("%1/%2/%3").arg(t.date.year()).arg(t.date.month()).arg(t.date.day());
}

QString monthDayChinese(const BeijingTime &t) {
    return QStringLiteral("%1月%2日").arg(t.date.month()).arg(t.date.day());
}

}  // namespace

void TimeDisplay::setNowProvider(NowProvider p) {
    provider() = std::move(p);
}

qint64 TimeDisplay::nowMs() {
    const NowProvider &p = provider();
    return p ? p() : QDateTime::currentMSecsSinceEpoch();
}

QString formatConvListTime(qint64 ms) {
    if (ms == 0) {
        return {};
    }
    const BeijingTime now = nowBeijing();
    const BeijingTime then = toBeijing(ms);
    const qint64 days = now.dayNumber - then.dayNumber;
    if (days == 0) {
        return hhmm(then);
    }
    if (days == 1) {
        return QStringLiteral("昨天");
    }
    if (days < 7) {
        return weekdayName(then);
    }
    if (then.date.year() == now.date.year()) {
        return QStringLiteral("%1/%2").arg(then.date.month()).arg(then.date.day());
    }
    return yearMonthDay(then);
}

QString formatChatDivider(qint64 ms) {
    const BeijingTime now = nowBeijing();
    const BeijingTime then = toBeijing(ms);
    const qint64 days = now.dayNumber - then.dayNumber;
    if (days == 0) {
        return hhmm(then);
    }
    if (days == 1) {
        return QStringLiteral("昨天 ") + hhmm(then);
    }
    if (days < 7) {
        return weekdayName(then) + QLatin1Char(' ') + hhmm(then);
    }
    if (then.date.year() == now.date.year()) {
        return monthDayChinese(then) + QLatin1Char(' ') + hhmm(then);
    }
    return yearMonthDay(then) + QLatin1Char(' ') + hhmm(then);
}

QString formatDayLabel(qint64 ms) {
    const BeijingTime now = nowBeijing();
    const BeijingTime then = toBeijing(ms);
    const qint64 days = now.dayNumber - then.dayNumber;
    if (days == 0) {
        return QStringLiteral("今天");
    }
    if (days == 1) {
        return QStringLiteral("昨天");
    }
    if (days < 7) {
        return longWeekdayName(then);
    }
    if (then.date.year() == now.date.year()) {
        return monthDayChinese(then);
    }
    return QStringLiteral("%1年").arg(then.date.year()) + monthDayChinese(then);
}

QDate displayDayOf(qint64 ms) {
    return toBeijing(ms).date;
}

qint64 displayDayStartMs(const QDate &day) {
    return (day.toJulianDay() - kUnixEpochJulianDay) * kDayMs - kBeijingOffsetMs;
}

bool sameDisplayDay(qint64 a, qint64 b) {
    return toBeijing(a).dayNumber == toBeijing(b).dayNumber;
}

QString formatLastSeen(std::optional<qint64> lastSeenMs, bool online) {
    if (online) {
        return QStringLiteral("在线");
    }
    if (!lastSeenMs || *lastSeenMs == 0) {
        return {};
    }
    const qint64 nowMs = TimeDisplay::nowMs();
    const qint64 elapsed = json::clampTimeMs(nowMs) - json::clampTimeMs(*lastSeenMs);
    if (elapsed < 300'000) {
        return QStringLiteral("在线");
    }
    if (elapsed < 3'600'000) {
        return QString::number(elapsed / 60'000) + QStringLiteral(" 分钟前在线");
    }
    const BeijingTime now = toBeijing(nowMs);
    const BeijingTime then = toBeijing(*lastSeenMs);
    const qint64 days = now.dayNumber - then.dayNumber;
    if (days == 0) {
        return QStringLiteral("今天 ") + hhmm(then) + QStringLiteral(" 在线");
    }
    if (days == 1) {
        return QStringLiteral("昨天 ") + hhmm(then) + QStringLiteral(" 在线");
    }
    if (days < 7) {
        return weekdayName(then) + QLatin1Char(' ') + hhmm(then) + QStringLiteral(" 在线");
    }
    if (then.date.year() == now.date.year()) {
        return monthDayChinese(then) + QStringLiteral(" 在线");
    }
    return yearMonthDay(then) + QStringLiteral(" 在线");
}

#include "utils/moment_time.h"

#include "utils/time_display.h"

#include <QDateTime>

namespace MomentTime {

namespace {

QString text(std::optional<qint64> createdMs, bool phone) {
    if (!createdMs) {
        return {};
    }
    const qint64 age = std::max<qint64>(0, TimeDisplay::nowMs() - *createdMs);
    constexpr qint64 minute = 60'000;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    const QString gap = phone ? QStringLiteral(" ") : QString();
    if (age < minute) {
        return QStringLiteral("刚刚");
    }
    if (age < hour) {
        return QString::number(age / minute) + gap + QStringLiteral("分钟前");
    }
    if (age < day) {
        return QString::number(age / hour) + gap + QStringLiteral("小时前");
    }
    if (age < 7 * day) {
        return QString::number(age / day) + gap + QStringLiteral("天前");
    }
    const QDate d = QDateTime::fromMSecsSinceEpoch(*createdMs).toLocalTime().date();
    return phone ? QStringLiteral("%1月%2日").arg(d.month()).arg(d.day())
                 : d.toString(QStringLiteral("MM-dd"));
}

}  // namespace

QString desktopText(std::optional<qint64> createdMs) {
    return text(createdMs, false);
}

QString phoneText(std::optional<qint64> createdMs) {
    return text(createdMs, true);
}

}  // namespace MomentTime

#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Short Chinese labels for epoch-millisecond times: the conversation list's
// time column, the chat's time dividers and the peer's presence line.
// Calendar reasoning is done in Beijing time (a fixed UTC+8, no daylight
// saving) so that users in any zone see the same labels; the machine's own
// zone is never consulted.

// The clock behind the labels. Tests pin "now" with setNowProvider; an empty
// function goes back to the system clock.
namespace TimeDisplay {
using NowProvider = std::function<qint64()>;
void setNowProvider(NowProvider provider);
qint64 nowMs();
}  // namespace TimeDisplay

// "09:05" today, "昨天", a weekday within the week (future days too),
// "3/7" this year, "2023/3/7" before. 0 (no time) gives the empty text.
QString formatConvListTime(qint64 ms);

// "09:05", "昨天 09:05", "周三 09:05", "3月7日 09:05", "2023/3/7 09:05".
QString formatChatDivider(qint64 ms);

// The label above the first message of a day: "今天", "昨天", "星期三" within
// the week, "3月7日" this year, "2023年3月7日" before.
QString formatDayLabel(qint64 ms);

// Whether two times fall on the same Beijing calendar day.
bool sameDisplayDay(qint64 a, qint64 b);

// The Beijing calendar day of a time, and the first millisecond of a day
// (its midnight in Beijing time): the days a chat's history is looked up by.
QDate displayDayOf(qint64 ms);
qint64 displayDayStartMs(const QDate &day);

// "在线" when online or seen under five minutes ago, "12 分钟前在线" within the
// hour, then "今天 09:05 在线", "昨天 09:05 在线", "周三 09:05 在线",
// "3月7日 在线", "2023/3/7 在线". Absent or 0 gives the empty text.
QString formatLastSeen(std::optional<qint64> lastSeenMs, bool online);

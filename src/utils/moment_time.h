#pragma once

#include <QString>
#include <optional>

// How old a moment is, in words: "刚刚", minutes, hours, days, then the date.
namespace MomentTime {

// "刚刚", "5分钟前", "3小时前", "2天前", else "MM-dd" in local time.
QString desktopText(std::optional<qint64> createdMs);
// The same with a space before the unit, and the date as "3月7日".
QString phoneText(std::optional<qint64> createdMs);

}  // namespace MomentTime

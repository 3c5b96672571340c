#include "models/friend_group_record.h"

#include "utils/json_read.h"

namespace {
constexpr qint64 kMaxCount = 1'000'000;
}

QString FriendGroupRecord::id() const {
    return json::text(o_.value(QLatin1String("id")));
}

QString FriendGroupRecord::name() const {
    return json::text(o_.value(QLatin1String("name")));
}

bool FriendGroupRecord::isDefault() const {
    return name() == QStringLiteral("我的好友") ||
           json::truthy(o_.value(QLatin1String("is_default"))) ||
           json::truthy(o_.value(QLatin1String("default")));
}

std::optional<qint64> FriendGroupRecord::count() const {
    const std::optional<qint64> n = json::optInteger(o_.value(QLatin1String("count")));
    if (!n || *n < 0 || *n > kMaxCount) {
        return std::nullopt;
    }
    return n;
}

#include "models/group_record.h"

#include "utils/json_read.h"

#include <limits>

GroupRecord GroupRecord::fromReply(const QJsonObject &reply) {
    const QJsonValue inner = reply.value(u"group");
    return GroupRecord(inner.isObject() ? inner.toObject() : reply);
}

QString GroupRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString GroupRecord::name() const {
    return json::name(o_.value(u"name"));
}

QString GroupRecord::avatarUrl() const {
    return json::text(o_.value(u"avatar_url"));
}

QString GroupRecord::announcement() const {
    return json::text(o_.value(u"announcement"));
}

QString GroupRecord::ownerId() const {
    return json::text(o_.value(u"owner_id"));
}

bool GroupRecord::muteAll() const {
    return json::truthy(o_.value(u"mute_all"));
}

std::optional<qint64> GroupRecord::createdAtMs() const {
    return json::tsMs(o_.value(u"created_at"));
}

std::optional<int> GroupRecord::memberCount() const {
    const std::optional<qint64> n = json::optInteger(o_.value(u"member_count"));
    if (!n || *n < 0 || *n > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(*n);
}

std::optional<MemberRecord::Role> GroupRecord::myRole() const {
    const std::optional<qint64> n = json::optInteger(o_.value(u"my_role"));
    if (!n || *n < 0) {
        return std::nullopt;
    }
    return *n == 2 ? MemberRecord::owner : *n == 1 ? MemberRecord::admin : MemberRecord::member;
}

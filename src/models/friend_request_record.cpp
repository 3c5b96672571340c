#include "models/friend_request_record.h"

#include "utils/json_read.h"

QString FriendRequestRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString FriendRequestRecord::fromUserId() const {
    if (auto id = json::nonEmptyText(o_, u"user_id")) {
        return *id;
    }
    return json::text(o_.value(u"from_user"));
}

QString FriendRequestRecord::nickname() const {
    return json::name(o_.value(u"nickname"));
}

QString FriendRequestRecord::avatarUrl() const {
    return json::text(o_.value(u"avatar_url"));
}

QString FriendRequestRecord::xid() const {
    return json::text(o_.value(u"xid"));
}

QString FriendRequestRecord::message() const {
    return json::text(o_.value(u"message"));
}

qint64 FriendRequestRecord::statusCode() const {
    return json::integer(o_.value(u"status"), 0);
}

FriendRequestRecord::Status FriendRequestRecord::status() const {
    switch (json::integer(o_.value(u"status"), 0)) {
        case 1:
            return accepted;
        case 2:
            return rejected;
        default:
            return pending;
    }
}

std::optional<qint64> FriendRequestRecord::createdAtMs() const {
    return json::tsMs(o_.value(u"created_at"));
}

std::optional<qint64> FriendRequestRecord::updatedAtMs() const {
    return json::tsMs(o_.value(u"updated_at"));
}

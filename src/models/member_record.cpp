#include "models/member_record.h"

#include "utils/json_read.h"

QString MemberRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString MemberRecord::nickname() const {
    return json::name(o_.value(u"nickname"));
}

QString MemberRecord::avatarUrl() const {
    return json::text(o_.value(u"avatar_url"));
}

QString MemberRecord::xid() const {
    return json::text(o_.value(u"xid"));
}

MemberRecord::Role MemberRecord::role() const {
    switch (json::integer(o_.value(u"role"), 0)) {
        case 1:
            return admin;
        case 2:
            return owner;
        default:
            return member;
    }
}

std::optional<qint64> MemberRecord::joinedAtMs() const {
    return json::tsMs(o_.value(u"joined_at"));
}

MemberRecord::Role MemberRecord::roleIn(const QList<QJsonObject> &members, const QString &userId) {
    if (userId.isEmpty()) {
        return member;
    }
    for (const QJsonObject &o : members) {
        const MemberRecord m(o);
        if (m.id() == userId) {
            return m.role();
        }
    }
    return member;
}

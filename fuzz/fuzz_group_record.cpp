// Groups and their members from the group list, detail and members answers.
#include "fuzz_support.h"
#include "models/group_record.h"
#include "models/member_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QList<QJsonObject> all = fuzz::objects(data, size);
    for (const QJsonObject &o : all) {
        const GroupRecord g = GroupRecord::fromReply(o);
        fuzz::keep(g.id() + g.name() + g.avatarUrl() + g.announcement() + g.ownerId());
        fuzz::keep(g.muteAll());
        fuzz::keep(g.createdAtMs());
        const auto count = g.memberCount();
        fuzz::check(!count || *count >= 0, "a member count is never negative");
        const auto role = g.myRole();
        fuzz::check(!role || *role == MemberRecord::member || *role == MemberRecord::admin ||
                        *role == MemberRecord::owner,
                    "a role is member, admin or owner");

        const MemberRecord m(o);
        fuzz::keep(m.id() + m.nickname() + m.avatarUrl() + m.xid());
        const MemberRecord::Role r = m.role();
        fuzz::check(
            r == MemberRecord::member || r == MemberRecord::admin || r == MemberRecord::owner,
            "a role is member, admin or owner");
        fuzz::keep(m.joinedAtMs());
        fuzz::keep(MemberRecord::roleIn(all, m.id()));
    }
    return 0;
}

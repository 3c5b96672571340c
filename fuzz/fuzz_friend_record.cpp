// Friends, search results, profiles and friend requests: the user record
// views, and the presence line built from a friend's last-seen time.
#include "fuzz_support.h"
#include "models/friend_request_record.h"
#include "models/user_record.h"
#include "utils/time_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const QJsonObject &o : fuzz::objects(data, size)) {
        const UserRecord u(o);
        fuzz::keep(u.id() + u.xid() + u.friendRowId() + u.displayName() + u.remark() +
                   u.avatarUrl() + u.signature() + u.phone() + u.region() + u.momentsCover() +
                   u.friendGroupId());
        fuzz::keep(u.gender());
        fuzz::keep(u.nicknameIfSent());
        fuzz::keep(u.xidChangedAtMs());
        fuzz::keep(formatLastSeen(u.lastSeenMs(), u.online()));
        fuzz::keep(u.isFriend());

        const FriendRequestRecord r(o);
        const auto status = r.status();
        fuzz::check(status == FriendRequestRecord::pending ||
                        status == FriendRequestRecord::accepted ||
                        status == FriendRequestRecord::rejected,
                    "a request status is one of three");
        fuzz::keep(r.id() + r.fromUserId() + r.nickname() + r.avatarUrl() + r.xid() + r.message());
        fuzz::keep(formatChatDivider(r.createdAtMs().value_or(0)));
        fuzz::keep(r.updatedAtMs());
    }
    return 0;
}

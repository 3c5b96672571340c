// Moments from the feed and a user's page, with media, likes and comments.
#include "fuzz_support.h"
#include "models/moment_record.h"
#include "utils/time_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (const QJsonObject &o : fuzz::objects(data, size)) {
        const MomentRecord m(o);
        fuzz::keep(m.id() + m.authorId() + m.nickname() + m.avatarUrl() + m.content());
        fuzz::keep(m.friendsOnly() || m.canDelete() || m.liked());
        fuzz::keep(formatChatDivider(m.createdAtMs().value_or(0)));
        for (const MomentRecord::Media &media : m.media()) {
            fuzz::check(!media.url.isEmpty(), "media entries have a URL");
        }
        for (const MomentRecord::Like &like : m.likes()) {
            fuzz::check(!like.userId.isEmpty(), "likes have a user id");
        }
        for (const CommentRecord &c : m.comments()) {
            fuzz::keep(c.id() + c.momentId() + c.authorId() + c.nickname() + c.avatarUrl() +
                       c.content());
            fuzz::keep(c.canDelete());
            fuzz::keep(c.createdAtMs());
        }
        fuzz::check(m.likeCount() >= 0 && m.commentCount() >= 0, "counts are never negative");
    }
    return 0;
}

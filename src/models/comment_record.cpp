#include "models/comment_record.h"

#include "utils/json_read.h"

namespace {

QString ownOrAuthors(const QJsonObject &o, QStringView key, QStringView authorKey) {
    if (auto own = json::nonEmptyText(o, key)) {
        return *own;
    }
    return json::text(o.value(u"author").toObject().value(authorKey));
}

}  // namespace

QString CommentRecord::id() const {
    if (auto id = json::nonEmptyText(o_, u"id")) {
        return *id;
    }
    return json::text(o_.value(u"comment_id"));
}

QString CommentRecord::momentId() const {
    return json::text(o_.value(u"moment_id"));
}

QString CommentRecord::authorId() const {
    return ownOrAuthors(o_, u"user_id", u"id");
}

QString CommentRecord::nickname() const {
    return json::name(ownOrAuthors(o_, u"nickname", u"nickname"));
}

QString CommentRecord::avatarUrl() const {
    return ownOrAuthors(o_, u"avatar_url", u"avatar_url");
}

QString CommentRecord::content() const {
    return json::text(o_.value(u"content"));
}

std::optional<qint64> CommentRecord::createdAtMs() const {
    return json::tsMs(o_.value(u"created_at"));
}

bool CommentRecord::canDelete() const {
    return o_.value(u"can_delete").toBool();
}

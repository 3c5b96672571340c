#include "models/favorite_record.h"

#include "utils/json_read.h"

QString FavoriteRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString FavoriteRecord::kind() const {
    const QString kind = json::text(o_.value(u"item_type"));
    return kind.isEmpty() ? QStringLiteral("text") : kind;
}

QString FavoriteRecord::content() const {
    return json::text(o_.value(u"content"));
}

QString FavoriteRecord::mediaUrl() const {
    return json::text(o_.value(u"media_url"));
}

std::optional<QString> FavoriteRecord::filename() const {
    return json::nonEmptyText(o_, u"filename");
}

QString FavoriteRecord::source() const {
    return json::text(o_.value(u"source"));
}

std::optional<QString> FavoriteRecord::fromUserName() const {
    if (!o_.contains(u"from_user_name")) {
        return std::nullopt;
    }
    return json::text(o_.value(u"from_user_name"));
}

std::optional<qint64> FavoriteRecord::createdAtMs() const {
    return json::tsMs(o_.value(u"created_at"));
}

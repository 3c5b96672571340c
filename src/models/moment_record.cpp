#include "models/moment_record.h"

#include "utils/json_read.h"

#include <QJsonArray>
#include <limits>

namespace {

QString ownOrAuthors(const QJsonObject &o, QStringView key, QStringView authorKey) {
    if (auto own = json::nonEmptyText(o, key)) {
        return *own;
    }
    return json::text(o.value(u"author").toObject().value(authorKey));
}

int countOr(const QJsonValue &v, qsizetype fallback) {
    const std::optional<qint64> n = json::optInteger(v);
    if (n && *n >= 0 && *n <= std::numeric_limits<int>::max()) {
        return int(*n);
    }
    return int(fallback);
}

}  // namespace

QString MomentRecord::id() const {
    return json::text(o_.value(u"id"));
}

QString MomentRecord::authorId() const {
    return ownOrAuthors(o_, u"user_id", u"id");
}

QString MomentRecord::nickname() const {
    return json::name(ownOrAuthors(o_, u"nickname", u"nickname"));
}

QString MomentRecord::avatarUrl() const {
    return ownOrAuthors(o_, u"avatar_url", u"avatar_url");
}

QString MomentRecord::content() const {
    return json::text(o_.value(u"content"));
}

bool MomentRecord::friendsOnly() const {
    return json::integer(o_.value(u"visibility"), 0) == 1;
}

std::optional<qint64> MomentRecord::createdAtMs() const {
    if (auto ms = json::tsMs(o_.value(u"created_at_ms"))) {
        return ms;
    }
    return json::tsMs(o_.value(u"created_at"));
}

bool MomentRecord::canDelete() const {
    return o_.value(u"can_delete").toBool();
}

bool MomentRecord::liked() const {
    return o_.value(u"liked").toBool();
}

QList<MomentRecord::Media> MomentRecord::media() const {
    QList<Media> out;
    const QJsonValue list = o_.value(u"media");
    if (list.isArray()) {
        const QJsonArray entries = list.toArray();
        for (const auto &v : entries) {
            const QJsonObject m = v.toObject();
            const QString url = json::text(m.value(u"url"));
            if (url.isEmpty()) {
                continue;
            }
            QString type =
                json::nonEmptyText(m, u"type")
                    .value_or(
                        json::nonEmptyText(m, u"media_type").value_or(QStringLiteral("image")));
            out.append({std::move(type), url});
        }
        return out;
    }
    const QJsonArray images = o_.value(u"images").toArray();
    for (const auto &v : images) {
        if (v.isString() && !v.toString().isEmpty()) {
            out.append({QStringLiteral("image"), v.toString()});
        }
    }
    return out;
}

QList<MomentRecord::Like> MomentRecord::likes() const {
    QList<Like> out;
    const QJsonArray likes = o_.value(u"likes").toArray();
    for (const auto &v : likes) {
        const QJsonObject l = v.toObject();
        const QString user = json::text(l.value(u"user_id"));
        if (!user.isEmpty()) {
            out.append({user, json::name(l.value(u"nickname"))});
        }
    }
    return out;
}

QList<CommentRecord> MomentRecord::comments() const {
    QList<CommentRecord> out;
    const QJsonArray comments = o_.value(u"comments").toArray();
    for (const auto &v : comments) {
        if (v.isObject()) {
            out.append(CommentRecord(v.toObject()));
        }
    }
    return out;
}

int MomentRecord::likeCount() const {
    return countOr(o_.value(u"like_count"), likes().size());
}

int MomentRecord::commentCount() const {
    return countOr(o_.value(u"comment_count"), comments().size());
}

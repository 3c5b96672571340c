#pragma once

#include "models/comment_record.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A moment of the feed or of a user's page, with its media, likes and comments.
class MomentRecord {
public:
    struct Media {
        QString type;  // "image" or "video"
        QString url;
        bool operator==(const Media &) const = default;
    };
    struct Like {
        QString userId;
        QString nickname;
        bool operator==(const Like &) const = default;
    };

    MomentRecord() = default;
    explicit MomentRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    QString id() const;
    // "user_id", else the id of the nested "author".
    QString authorId() const;
    // "nickname", else the nested author's.
    QString nickname() const;
    // "avatar_url", else the nested author's.
    QString avatarUrl() const;
    QString content() const;
    // Visibility 1; anything else is seen by everyone.
    bool friendsOnly() const;
    // "created_at_ms", else "created_at".
    std::optional<qint64> createdAtMs() const;
    // Only the boolean true counts.
    bool canDelete() const;
    bool liked() const;

    // "media" entries with a URL ("type", else "media_type", else "image");
    // without a "media" list, the texts of "images" as pictures.
    QList<Media> media() const;
    // Likes with a user id.
    QList<Like> likes() const;
    // The object elements of "comments", in order.
    QList<CommentRecord> comments() const;
    // The counts the server sent (0 up), else the length of the lists.
    int likeCount() const;
    int commentCount() const;

private:
    QJsonObject o_;
};

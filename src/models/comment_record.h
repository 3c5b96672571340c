#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A comment under a moment: an element of a moment's "comments", or the
// "moment_comment" event that announces a new one.
class CommentRecord {
public:
    CommentRecord() = default;
    explicit CommentRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // "id", else "comment_id" (the event's name for it).
    QString id() const;
    // Set in the event only.
    QString momentId() const;
    // "user_id", else the id of the nested "author".
    QString authorId() const;
    // "nickname", else the nested author's.
    QString nickname() const;
    // "avatar_url", else the nested author's.
    QString avatarUrl() const;
    QString content() const;
    std::optional<qint64> createdAtMs() const;
    // Only the boolean true counts.
    bool canDelete() const;

private:
    QJsonObject o_;
};

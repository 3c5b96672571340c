#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A received friend request: who asks (their brief profile), the message and
// the state of the request.
class FriendRequestRecord {
public:
    // 1 accepted, 2 rejected, anything else pending.
    enum Status { pending = 0, accepted = 1, rejected = 2 };

    FriendRequestRecord() = default;
    explicit FriendRequestRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // The request's own id (for accepting or rejecting it).
    QString id() const;
    // The user who asks: "user_id", else "from_user".
    QString fromUserId() const;
    QString nickname() const;
    QString avatarUrl() const;
    QString xid() const;
    QString message() const;
    // A number, or a text holding one; pending otherwise.
    Status status() const;
    // The number itself (0 when missing or not a number): the requests page
    // counts every value but 0 and 1 as refused.
    qint64 statusCode() const;
    std::optional<qint64> createdAtMs() const;
    std::optional<qint64> updatedAtMs() const;

private:
    QJsonObject o_;
};

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A member of a group as the members list sends it.
class MemberRecord {
public:
    enum Role { member = 0, admin = 1, owner = 2 };

    MemberRecord() = default;
    explicit MemberRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // The member's user id ("id"; the list also repeats it as "user_id").
    QString id() const;
    QString nickname() const;
    QString avatarUrl() const;
    QString xid() const;
    // A number, or a text holding one: 1 admin, 2 owner; anything else is a member.
    Role role() const;
    // When the member joined, epoch ms; absent when not sent.
    std::optional<qint64> joinedAtMs() const;

    // The role of `userId` among `members`; member when absent or when the id is empty.
    static Role roleIn(const QList<QJsonObject> &members, const QString &userId);

private:
    QJsonObject o_;
};

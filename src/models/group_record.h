#pragma once

#include "models/member_record.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// A group as the groups list and the group detail send it.
class GroupRecord {
public:
    GroupRecord() = default;
    explicit GroupRecord(QJsonObject o) : o_(std::move(o)) {}

    // A detail or create answer may wrap the group under "group"; a bare
    // group is taken as it is.
    static GroupRecord fromReply(const QJsonObject &reply);

    const QJsonObject &json() const { return o_; }

    QString id() const;
    QString name() const;
    QString avatarUrl() const;
    QString announcement() const;
    QString ownerId() const;
    // On for the boolean true or the number 1.
    bool muteAll() const;
    std::optional<qint64> createdAtMs() const;
    // A number, or a text holding one, from 0 up; absent otherwise, so that
    // the caller can count the members list instead.
    std::optional<int> memberCount() const;
    // The viewer's role; absent when not sent or not a member (-1).
    std::optional<MemberRecord::Role> myRole() const;

private:
    QJsonObject o_;
};

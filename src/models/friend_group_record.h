#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A friend group (a named list of friends) as "/friend-groups" sends it.
class FriendGroupRecord {
public:
    FriendGroupRecord() = default;
    explicit FriendGroupRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    QString id() const;
    QString name() const;
    // The group new friends go to: named "我的好友", or flagged "is_default" or
    // "default". It cannot be renamed or deleted.
    bool isDefault() const;
    // The number of friends in it; absent when not sent or out of range.
    std::optional<qint64> count() const;

private:
    QJsonObject o_;
};

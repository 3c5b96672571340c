#pragma once

#include "models/user_record.h"

#include <QJsonObject>
#include <QString>

// The answer to a sign-in: the session token, the user and whether the
// account was just created.
class SignInRecord {
public:
    SignInRecord() = default;
    explicit SignInRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    // Empty when absent.
    QString token() const;
    // An empty record when "user" is not an object.
    UserRecord user() const;
    // Only the boolean true marks a new user; a text "true" does not.
    bool isNew() const;

private:
    QJsonObject o_;
};

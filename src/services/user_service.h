#pragma once

#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QString>
#include <optional>

// Users' profiles. Every failure is the REST client's ApiException, passed on
// unchanged.
class UserService {
public:
    // GET /user/<id>: the profile as the signed-in user may see it; absent
    // when the answer is not an object.
    static QCoro::Task<std::optional<UserRecord>> profile(QString userId);
    // GET /user/me: one's own record; absent when the answer is not an object.
    static QCoro::Task<std::optional<UserRecord>> me();
    // PATCH /user/me with the nickname, and the picture when one is given.
    static QCoro::Task<> updateMe(QString nickname, std::optional<QString> avatarUrl);
    // PATCH /user/me with exactly the fields given.
    static QCoro::Task<> patchMe(QJsonObject fields);
    // PATCH /user/me with the picture over one's moments page.
    static QCoro::Task<> setMomentsCover(QString url);
};

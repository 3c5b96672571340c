#include "models/sign_in_record.h"

#include "utils/json_read.h"

QString SignInRecord::token() const {
    return json::text(o_.value(u"token"));
}

UserRecord SignInRecord::user() const {
    const QJsonValue v = o_.value(u"user");
    return UserRecord(v.isObject() ? v.toObject() : QJsonObject());
}

bool SignInRecord::isNew() const {
    const QJsonValue v = o_.value(u"is_new");
    return v.isBool() && v.toBool();
}

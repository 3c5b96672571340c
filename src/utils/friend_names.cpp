#include "utils/friend_names.h"

#include "models/user_record.h"
#include "utils/pinyin_util.h"

QString friendDisplayName(const QJsonObject &f) {
    return UserRecord(f).displayName();
}

bool friendMatches(const QJsonObject &f, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return true;
    }
    const UserRecord user(f);
    if (PinyinUtil::matchesAny({user.remark(), user.nickname()}, q)) {
        return true;
    }
    return user.xid().toLower().contains(q) || user.phone().toLower().contains(q);
}

bool friendNameMatches(const QJsonObject &f, const QString &query) {
    const UserRecord user(f);
    return PinyinUtil::matchesAny({user.remark(), user.nickname()}, query);
}

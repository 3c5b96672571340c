#include "utils/friend_names.h"

#include "utils/json_read.h"
#include "utils/pinyin_util.h"

QString friendDisplayName(const QJsonObject &f) {
    if (auto remark = json::nonEmptyText(f, u"remark")) {
        return *remark;
    }
    return json::text(f.value(QLatin1String("nickname")));
}

bool friendMatches(const QJsonObject &f, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return true;
    }
    if (PinyinUtil::matchesAny({json::text(f.value(QLatin1String("remark"))),
                                json::text(f.value(QLatin1String("nickname")))},
                               q)) {
        return true;
    }
    return json::text(f.value(QLatin1String("xid"))).toLower().contains(q) ||
           json::text(f.value(QLatin1String("phone"))).toLower().contains(q);
}

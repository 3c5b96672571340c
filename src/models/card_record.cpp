#include "models/card_record.h"

#include "utils/json_read.h"

CardRecord CardRecord::make(const QString &userId, const QString &nickname, const QString &xid,
                            const QString &avatarUrl) {
    return CardRecord(QJsonObject{{QStringLiteral("user_id"), userId},
                                  {QStringLiteral("nickname"), nickname},
                                  {QStringLiteral("xid"), xid},
                                  {QStringLiteral("avatar_url"), avatarUrl}});
}

QString CardRecord::userId() const {
    return json::text(o_.value(u"user_id"));
}

QString CardRecord::nickname() const {
    return json::name(o_.value(u"nickname"));
}

QString CardRecord::xid() const {
    return json::text(o_.value(u"xid"));
}

QString CardRecord::avatarUrl() const {
    return json::text(o_.value(u"avatar_url"));
}

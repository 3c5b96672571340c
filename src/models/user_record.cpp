#include "models/user_record.h"

#include "utils/json_read.h"

QString UserRecord::id() const {
    return idIfSent().value_or(QString());
}

UserRecord UserRecord::make(const QString &nickname, const QString &avatarUrl) {
    return UserRecord(QJsonObject{{QStringLiteral("nickname"), nickname},
                                  {QStringLiteral("avatar_url"), avatarUrl}});
}

QString UserRecord::friendRowId() const {
    const QString id = json::text(o_.value(u"id"));
    return id.isEmpty() ? json::text(o_.value(u"friend_id")) : id;
}

QString UserRecord::xid() const {
    return xidIfSent().value_or(QString());
}

QString UserRecord::nickname() const {
    return nicknameIfSent().value_or(QString());
}

QString UserRecord::remark() const {
    return json::name(o_.value(u"remark"));
}

QString UserRecord::avatarUrl() const {
    return avatarUrlIfSent().value_or(QString());
}

QString UserRecord::signature() const {
    return signatureIfSent().value_or(QString());
}

QString UserRecord::phone() const {
    return json::text(o_.value(u"phone"));
}

QString UserRecord::region() const {
    return json::text(o_.value(u"region"));
}

QString UserRecord::momentsCover() const {
    return json::text(o_.value(u"moments_cover"));
}

QString UserRecord::friendGroupId() const {
    return json::text(o_.value(u"group_id"));
}

QString UserRecord::displayName() const {
    if (auto remark = json::nonEmptyName(o_, u"remark")) {
        return *remark;
    }
    return nickname();
}

bool UserRecord::online() const {
    return o_.value(u"online").toBool();
}

bool UserRecord::isFriend() const {
    return o_.value(u"is_friend").toBool();
}

std::optional<qint64> UserRecord::lastSeenMs() const {
    const QJsonValue v = o_.value(u"last_seen");
    const std::optional<qint64> n = v.isDouble() ? json::optInteger(v) : std::nullopt;
    return n ? std::optional<qint64>(json::clampTimeMs(*n)) : std::nullopt;
}

qint64 UserRecord::gender() const {
    return json::integer(o_.value(u"gender"), 0);
}

std::optional<QString> UserRecord::idIfSent() const {
    return json::optText(o_, u"id");
}

std::optional<QString> UserRecord::xidIfSent() const {
    return json::optText(o_, u"xid");
}

std::optional<QString> UserRecord::nicknameIfSent() const {
    const std::optional<QString> n = json::optText(o_, u"nickname");
    return n ? std::optional<QString>(json::name(*n)) : std::nullopt;
}

std::optional<QString> UserRecord::avatarUrlIfSent() const {
    return json::optText(o_, u"avatar_url");
}

std::optional<QString> UserRecord::signatureIfSent() const {
    return json::optText(o_, u"signature");
}

bool UserRecord::hasSignature() const {
    return o_.contains(u"signature");
}

bool UserRecord::hasXidChangedAt() const {
    return o_.contains(u"xid_changed_at");
}

std::optional<QString> UserRecord::xidChangedAtIfSent() const {
    return json::optText(o_, u"xid_changed_at");
}

std::optional<qint64> UserRecord::xidChangedAtMs() const {
    return json::isoToMs(json::text(o_.value(u"xid_changed_at")));
}

#include "services/group_service.h"

#include "models/group_record.h"
#include "services/api_client.h"
#include "services/service_lists.h"

#include <QJsonArray>

namespace {

QString groupPath(const QString &groupId, QLatin1String rest = {}) {
    QString path = QStringLiteral("/groups/") + ApiClient::seg(groupId);
    if (!rest.isEmpty()) {
        path += QLatin1Char('/') + rest;
    }
    return path;
}

QString memberPath(const QString &groupId, QLatin1String kind, const QString &userId) {
    return groupPath(groupId, kind) + QLatin1Char('/') + ApiClient::seg(userId);
}

}  // namespace

QCoro::Task<QList<QJsonObject>> GroupService::myGroups() {
    QString path = QStringLiteral("/groups");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<QJsonObject> GroupService::create(QString name, QStringList memberIds) {
    QString path = QStringLiteral("/groups");
    QJsonObject body{{QStringLiteral("name"), name},
                     {QStringLiteral("member_ids"), QJsonArray::fromStringList(memberIds)}};
    const QJsonValue answer = co_await rest::post(std::move(path), std::move(body));
    co_return ServiceLists::_object(answer);
}

QCoro::Task<QJsonObject> GroupService::detail(QString groupId) {
    QString path = groupPath(groupId);
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_object(answer);
}

QCoro::Task<QList<QJsonObject>> GroupService::members(QString groupId) {
    QString path = groupPath(groupId, QLatin1String("members"));
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<> GroupService::leave(QString groupId) {
    QString path = groupPath(groupId, QLatin1String("leave"));
    co_await rest::post(std::move(path));
}

QCoro::Task<> GroupService::dissolve(QString groupId) {
    QString path = groupPath(groupId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> GroupService::addMembers(QString groupId, QStringList userIds) {
    QString path = groupPath(groupId, QLatin1String("members"));
    QJsonObject body{{QStringLiteral("member_ids"), QJsonArray::fromStringList(userIds)}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<> GroupService::kick(QString groupId, QString userId) {
    QString path = memberPath(groupId, QLatin1String("members"), userId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> GroupService::setAdmin(QString groupId, QString userId) {
    QString path = memberPath(groupId, QLatin1String("admins"), userId);
    co_await rest::post(std::move(path));
}

QCoro::Task<> GroupService::unsetAdmin(QString groupId, QString userId) {
    QString path = memberPath(groupId, QLatin1String("admins"), userId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> GroupService::transfer(QString groupId, QString userId) {
    QString path = groupPath(groupId, QLatin1String("transfer"));
    QJsonObject body{{QStringLiteral("user_id"), userId}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<> GroupService::setAnnouncement(QString groupId, QString text) {
    QString path = groupPath(groupId, QLatin1String("announcement"));
    QJsonObject body{{QStringLiteral("announcement"), text}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<> GroupService::update(QString groupId, std::optional<QString> name,
                                   std::optional<QString> avatarUrl) {
    QJsonObject body;
    if (name) {
        body.insert(QStringLiteral("name"), *name);
    }
    if (avatarUrl) {
        body.insert(QStringLiteral("avatar_url"), *avatarUrl);
    }
    QString path = groupPath(groupId);
    co_await rest::patch(std::move(path), std::move(body));
}

QCoro::Task<> GroupService::muteAll(QString groupId, bool on) {
    QString path = groupPath(groupId, QLatin1String("mute-all"));
    QJsonObject body{{QStringLiteral("mute"), on}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<QList<QJsonObject>> GroupService::commonGroupsWith(QString userId) {
    QString path =
        QStringLiteral("/user/") + ApiClient::seg(userId) + QStringLiteral("/common-groups");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QJsonObject GroupService::groupOf(const QJsonObject &reply) {
    return GroupRecord::fromReply(reply).json();
}

GroupService::Role GroupService::roleOf(const QJsonObject &memberRecord) {
    return MemberRecord(memberRecord).role();
}

GroupService::Role GroupService::roleIn(const QList<QJsonObject> &memberRecords,
                                        const QString &userId) {
    return MemberRecord::roleIn(memberRecords, userId);
}

bool GroupService::canKick(Role mine, Role target, bool targetIsMe) {
    if (mine == member || targetIsMe || target == owner) {
        return false;
    }
    if (mine == admin) {
        return target == member;
    }
    return true;
}

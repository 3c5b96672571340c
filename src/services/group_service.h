#pragma once

#include "models/member_record.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Group operations and the role model the group screens read. Records are
// the server's objects as received; every failure is the REST client's
// ApiException, passed on unchanged.
class GroupService {
public:
    using Role = MemberRecord::Role;
    static constexpr Role member = MemberRecord::member;
    static constexpr Role admin = MemberRecord::admin;
    static constexpr Role owner = MemberRecord::owner;

    static QCoro::Task<QList<QJsonObject>> myGroups();
    // The reply object; see groupOf() for the group inside it.
    static QCoro::Task<QJsonObject> create(QString name, QStringList memberIds);
    static QCoro::Task<QJsonObject> detail(QString groupId);
    static QCoro::Task<QList<QJsonObject>> members(QString groupId);
    static QCoro::Task<> leave(QString groupId);
    static QCoro::Task<> dissolve(QString groupId);
    static QCoro::Task<> addMembers(QString groupId, QStringList userIds);
    static QCoro::Task<> kick(QString groupId, QString userId);
    static QCoro::Task<> setAdmin(QString groupId, QString userId);
    static QCoro::Task<> unsetAdmin(QString groupId, QString userId);
    // Hands the group to another member; the owner becomes a plain member.
    static QCoro::Task<> transfer(QString groupId, QString userId);
    // An empty text clears the announcement.
    static QCoro::Task<> setAnnouncement(QString groupId, QString text);
    // Sends only what is given (a rename or a new avatar).
    static QCoro::Task<> update(QString groupId, std::optional<QString> name,
                                std::optional<QString> avatarUrl = std::nullopt);
    static QCoro::Task<> muteAll(QString groupId, bool on);
    static QCoro::Task<QList<QJsonObject>> commonGroupsWith(QString userId);

    // A detail or create reply may wrap the group under "group".
    static QJsonObject groupOf(const QJsonObject &reply);
    // A member's role; a text holding a number counts, anything else is a member.
    static Role roleOf(const QJsonObject &memberRecord);
    // The role of `userId` among the members; member when absent.
    static Role roleIn(const QList<QJsonObject> &memberRecords, const QString &userId);
    // Whether someone of role `mine` may remove the target.
    static bool canKick(Role mine, Role target, bool targetIsMe);
};

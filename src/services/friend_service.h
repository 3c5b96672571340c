#pragma once

#include "models/friend_request_record.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QString>

// Friends, friend requests, user search and friend groups. Records are the
// server's objects as received. Every failure is the REST client's
// ApiException, passed on unchanged.
class FriendService {
public:
    // Request status: 1 accepted, 2 rejected, anything else pending.
    using RequestStatus = FriendRequestRecord::Status;
    static constexpr RequestStatus pending = FriendRequestRecord::pending;
    static constexpr RequestStatus accepted = FriendRequestRecord::accepted;
    static constexpr RequestStatus rejected = FriendRequestRecord::rejected;
    static RequestStatus requestStatus(const QJsonObject &request);

    static QCoro::Task<QList<QJsonObject>> listFriends();
    // Received requests, all statuses.
    static QCoro::Task<QList<QJsonObject>> listRequests();
    static QCoro::Task<> acceptRequest(QString requestId);
    static QCoro::Task<> rejectRequest(QString requestId);
    // The message is sent only when it is not empty.
    static QCoro::Task<> sendRequest(QString targetUserId, QString message = {});
    static QCoro::Task<QList<QJsonObject>> searchUser(QString text);
    // An empty remark clears it.
    static QCoro::Task<> updateFriend(QString friendUserId, QString remark);
    static QCoro::Task<> deleteFriend(QString friendUserId);

    static QCoro::Task<QList<QJsonObject>> listGroups();
    static QCoro::Task<> createGroup(QString name);
    static QCoro::Task<> renameGroup(QString groupId, QString name);
    static QCoro::Task<> deleteGroup(QString groupId);
};

#include "services/friend_service.h"

#include "services/api_client.h"
#include "services/service_lists.h"

namespace {

QString requestPath(const QString &id, QLatin1String action) {
    return QStringLiteral("/friends/requests/") + ApiClient::seg(id) + QLatin1Char('/') + action;
}

}  // namespace

FriendService::RequestStatus FriendService::requestStatus(const QJsonObject &request) {
    return FriendRequestRecord(request).status();
}

QCoro::Task<QList<QJsonObject>> FriendService::listFriends() {
    QString path = QStringLiteral("/friends");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<QList<QJsonObject>> FriendService::listRequests() {
    QString path = QStringLiteral("/friends/requests");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<> FriendService::acceptRequest(QString requestId) {
    QString path = requestPath(requestId, QLatin1String("accept"));
    co_await rest::post(std::move(path));
}

QCoro::Task<> FriendService::rejectRequest(QString requestId) {
    QString path = requestPath(requestId, QLatin1String("reject"));
    co_await rest::post(std::move(path));
}

QCoro::Task<> FriendService::sendRequest(QString targetUserId, QString message) {
    QJsonObject body{{QStringLiteral("target_id"), targetUserId}};
    if (!message.isEmpty()) {
        body.insert(QStringLiteral("message"), message);
    }
    QString path = QStringLiteral("/friends/requests");
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<QList<QJsonObject>> FriendService::searchUser(QString text) {
    QString path = QStringLiteral("/user/search");
    QVariantMap query{{QStringLiteral("q"), text}};
    const QJsonValue answer = co_await rest::get(std::move(path), std::move(query));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<> FriendService::updateFriend(QString friendUserId, QString remark) {
    QString path = QStringLiteral("/friends/") + ApiClient::seg(friendUserId);
    QJsonObject body{{QStringLiteral("remark"), remark}};
    co_await rest::patch(std::move(path), std::move(body));
}

QCoro::Task<> FriendService::deleteFriend(QString friendUserId) {
    QString path = QStringLiteral("/friends/") + ApiClient::seg(friendUserId);
    co_await rest::del(std::move(path));
}

QCoro::Task<QList<QJsonObject>> FriendService::listGroups() {
    QString path = QStringLiteral("/friend-groups");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<> FriendService::createGroup(QString name) {
    QString path = QStringLiteral("/friend-groups");
    QJsonObject body{{QStringLiteral("name"), name}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<> FriendService::renameGroup(QString groupId, QString name) {
    QString path = QStringLiteral("/friend-groups/") + ApiClient::seg(groupId);
    QJsonObject body{{QStringLiteral("name"), name}};
    co_await rest::patch(std::move(path), std::move(body));
}

QCoro::Task<> FriendService::deleteGroup(QString groupId) {
    QString path = QStringLiteral("/friend-groups/") + ApiClient::seg(groupId);
    co_await rest::del(std::move(path));
}

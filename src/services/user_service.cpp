#include "services/user_service.h"

#include "services/api_client.h"
#include "services/service_lists.h"

namespace {

std::optional<UserRecord> recordOf(const QJsonValue &answer) {
    if (!answer.isObject()) {
        return std::nullopt;
    }
    return UserRecord(answer.toObject());
}

}  // namespace

QCoro::Task<std::optional<UserRecord>> UserService::profile(QString userId) {
    QString path = QStringLiteral("/user/") + ApiClient::seg(userId);
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return recordOf(answer);
}

QCoro::Task<std::optional<UserRecord>> UserService::me() {
    QString path = QStringLiteral("/user/me");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return recordOf(answer);
}

QCoro::Task<> UserService::updateMe(QString nickname, std::optional<QString> avatarUrl) {
    QJsonObject body{{QStringLiteral("nickname"), nickname}};
    if (avatarUrl) {
        body.insert(QStringLiteral("avatar_url"), *avatarUrl);
    }
    QString path = QStringLiteral("/user/me");
    co_await rest::patch(std::move(path), std::move(body));
}

QCoro::Task<> UserService::patchMe(QJsonObject fields) {
    QString path = QStringLiteral("/user/me");
    co_await rest::patch(std::move(path), std::move(fields));
}

QCoro::Task<> UserService::setMomentsCover(QString url) {
    QJsonObject body{{QStringLiteral("moments_cover"), url}};
    QString path = QStringLiteral("/user/me");
    co_await rest::patch(std::move(path), std::move(body));
}

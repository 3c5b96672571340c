#include "services/favorite_service.h"

#include "services/api_client.h"
#include "services/service_lists.h"

QCoro::Task<QList<QJsonObject>> FavoriteService::list() {
    QString path = QStringLiteral("/favorites");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<> FavoriteService::del(QString favoriteId) {
    QString path = QStringLiteral("/favorites/") + ApiClient::seg(favoriteId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> FavoriteService::add(QString itemType, std::optional<QString> content,
                                   std::optional<QString> mediaUrl, QString conversationKey) {
    QJsonObject body{
        {QStringLiteral("item_type"), itemType},
        {QStringLiteral("source"), QString(QStringLiteral("chat:") + conversationKey)}};
    if (content) {
        body.insert(QStringLiteral("content"), *content);
    }
    if (mediaUrl) {
        body.insert(QStringLiteral("media_url"), *mediaUrl);
    }
    QString path = QStringLiteral("/favorites");
    co_await rest::post(std::move(path), std::move(body));
}

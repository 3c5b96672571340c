#include "services/message_service.h"

#include "services/api_client.h"
#include "services/service_lists.h"

#include <QJsonArray>
#include <QUuid>
#include <QVariantMap>

namespace {

QString messagePath(const QString &id, const char *action = nullptr) {
    QString path = QStringLiteral("/messages/") + ApiClient::seg(id);
    if (action) {
        path += QLatin1Char('/') + QLatin1String(action);
    }
    return path;
}

}  // namespace

QString MessageService::newClientMsgId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<QJsonObject> MessageService::send(std::optional<QString> content, QString msgType,
                                              QString targetId, SendOptions options) {
    QJsonObject body;
    body.insert(QStringLiteral("chat_type"), options.toGroup ? 2 : 1);
    body.insert(options.toGroup ? QStringLiteral("group_id") : QStringLiteral("receiver_id"),
                targetId);
    body.insert(QStringLiteral("msg_type"), msgType);
    body.insert(QStringLiteral("client_msg_id"),
                options.clientMsgId.isEmpty() ? newClientMsgId() : options.clientMsgId);
    if (content) {
        body.insert(QStringLiteral("content"), *content);
    }
    if (options.mediaUrl) {
        body.insert(QStringLiteral("media_url"), *options.mediaUrl);
    }
    if (options.meta) {
        body.insert(QStringLiteral("media_meta"), *options.meta);
    }
    if (!options.replyTo.isEmpty()) {
        body.insert(QStringLiteral("reply_to"), options.replyTo);
    }
    if (!options.mentions.isEmpty()) {
        body.insert(QStringLiteral("mentions"), QJsonArray::fromStringList(options.mentions));
    }
    QString path = QStringLiteral("/messages");
    const QJsonValue answer = co_await rest::post(std::move(path), std::move(body));
    co_return ServiceLists::_object(answer);
}

QCoro::Task<QList<QJsonObject>> MessageService::history(std::optional<qint64> beforeMs,
                                                        int chatType, QString groupId,
                                                        QString peerId, int limit) {
    QVariantMap query{{QStringLiteral("chat_type"), chatType}, {QStringLiteral("limit"), limit}};
    if (chatType == 1 && !peerId.isEmpty()) {
        query.insert(QStringLiteral("peer_id"), peerId);
    }
    if (chatType == 2 && !groupId.isEmpty()) {
        query.insert(QStringLiteral("group_id"), groupId);
    }
    if (beforeMs) {
        query.insert(QStringLiteral("before"), *beforeMs / 1000);
    }
    QString path = QStringLiteral("/messages");
    const QJsonValue answer = co_await rest::get(std::move(path), std::move(query));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<QList<UserRecord>> MessageService::readers(QString messageId) {
    QString path = messagePath(messageId, "reads");
    const QJsonValue answer = co_await rest::get(std::move(path));
    QList<UserRecord> out;
    for (const QJsonObject &o : ServiceLists::_toList(answer)) {
        out.append(UserRecord(o));
    }
    co_return out;
}

QCoro::Task<> MessageService::recall(QString messageId) {
    QString path = messagePath(messageId, "recall");
    co_await rest::post(std::move(path));
}

QCoro::Task<> MessageService::clearConversation(QString conversationKey) {
    QString path = QStringLiteral("/conversations/") + ApiClient::seg(conversationKey) +
                   QStringLiteral("/clear");
    co_await rest::post(std::move(path));
}

QCoro::Task<> MessageService::deleteSelf(QString messageId) {
    QString path = messagePath(messageId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> MessageService::deleteBoth(QString messageId) {
    QString path = messagePath(messageId, "delete-both");
    co_await rest::post(std::move(path));
}

QCoro::Task<> MessageService::adminDelete(QString messageId) {
    QString path = messagePath(messageId, "admin-delete");
    co_await rest::post(std::move(path));
}

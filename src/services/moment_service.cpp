#include "services/moment_service.h"

#include "services/api_client.h"
#include "services/service_lists.h"

#include <QDebug>
#include <QJsonArray>
#include <exception>

namespace {

QString momentPath(const QString &momentId, QLatin1String rest = {}) {
    QString path = QStringLiteral("/moments/") + ApiClient::seg(momentId);
    if (!rest.isEmpty()) {
        path += QLatin1Char('/') + rest;
    }
    return path;
}

}  // namespace

QJsonObject MomentService::mediaEntry(const QString &type, const QString &url) {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("url"), url}};
}

QCoro::Task<QList<QJsonObject>> MomentService::feed(std::optional<qint64> beforeMs) {
    QVariantMap query;
    if (beforeMs) {
        query.insert(QStringLiteral("before"), *beforeMs / 1000);
    }
    QString path = QStringLiteral("/moments/feed");
    const QJsonValue answer = co_await rest::get(std::move(path), std::move(query));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<QList<QJsonObject>> MomentService::feedPage(int page, int pageSize) {
    QVariantMap query{{QStringLiteral("page"), page}, {QStringLiteral("page_size"), pageSize}};
    QString path = QStringLiteral("/moments/feed");
    const QJsonValue answer = co_await rest::get(std::move(path), std::move(query));
    const QStringList keys{QStringLiteral("moments")};
    co_return ServiceLists::_toList(answer, keys);
}

QCoro::Task<QList<QJsonObject>> MomentService::userMoments(QString userId) {
    QString path = QStringLiteral("/moments/user/") + ApiClient::seg(userId);
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_toList(answer);
}

QCoro::Task<QJsonObject> MomentService::publish(std::optional<QString> content,
                                                QList<QJsonObject> media, int visibility) {
    QJsonObject body{{QStringLiteral("visibility"), visibility}};
    if (content) {
        body.insert(QStringLiteral("content"), *content);
    }
    if (!media.isEmpty()) {
        QJsonArray list;
        for (const QJsonObject &m : media) {
            list.append(m);
        }
        body.insert(QStringLiteral("media"), list);
    }
    QString path = QStringLiteral("/moments");
    const QJsonValue answer = co_await rest::post(std::move(path), std::move(body));
    co_return ServiceLists::_object(answer);
}

QCoro::Task<> MomentService::del(QString momentId) {
    QString path = momentPath(momentId);
    co_await rest::del(std::move(path));
}

QCoro::Task<> MomentService::like(QString momentId) {
    QString path = momentPath(momentId, QLatin1String("like"));
    co_await rest::post(std::move(path));
}

QCoro::Task<> MomentService::unlike(QString momentId) {
    QString path = momentPath(momentId, QLatin1String("like"));
    co_await rest::del(std::move(path));
}

QCoro::Task<> MomentService::comment(QString momentId, QString content) {
    QString path = momentPath(momentId, QLatin1String("comments"));
    QJsonObject body{{QStringLiteral("content"), content}};
    co_await rest::post(std::move(path), std::move(body));
}

QCoro::Task<> MomentService::deleteComment(QString momentId, QString commentId) {
    QString path = momentPath(momentId, QLatin1String("comments")) + QLatin1Char('/') +
                   ApiClient::seg(commentId);
    co_await rest::del(std::move(path));
}

QCoro::Task<bool> MomentService::hasNew(qint64 since) {
    QString path = QStringLiteral("/moments/has-new");
    QVariantMap query{{QStringLiteral("since"), since}};
    try {
        const QJsonValue answer = co_await rest::get(std::move(path), std::move(query));
        // Only the boolean true counts; a text "true" is a server fault, not news.
        co_return answer.isObject() &&
            answer.toObject().value(QStringLiteral("has_new")) == QJsonValue(true);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[moments] new-moments check failed:" << e.what();
        co_return false;
    } catch (...) {
        co_return false;
    }
}

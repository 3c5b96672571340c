#include "api_request.h"

#include "api_error.h"

#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject ApiRequest::json() const {
    if (body.trimmed().isEmpty())
        return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw ApiError(400, 400, QStringLiteral("请求格式错误"));
    return doc.object();
}

qint64 ApiRequest::idParam(const QString &name) const {
    bool ok = false;
    const qint64 v = params.value(name).toLongLong(&ok);
    if (!ok || v <= 0)
        throw ApiError::notFound();
    return v;
}

QString ApiRequest::queryText(const QString &name) const {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

std::optional<qint64> ApiRequest::queryInt(const QString &name) const {
    if (!query.hasQueryItem(name))
        return std::nullopt;
    bool ok = false;
    const QString t = queryText(name).trimmed();
    qint64 v = t.toLongLong(&ok);
    if (!ok) {
        const double d = t.toDouble(&ok);
        if (!ok || d < -9e15 || d > 9e15)
            throw ApiError::badRequest();
        v = qint64(d);
    }
    return v;
}

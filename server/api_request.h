#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>
#include <optional>

// One REST request as the handlers see it: the path split and decoded, the
// captured path parameters, the query, the body, and the signed-in user.
struct ApiRequest {
    QString method;
    QStringList segments;
    QHash<QString, QString> params;
    QUrlQuery query;
    QByteArray body;
    QByteArray contentType;
    QHostAddress peer;
    qint64 userId = 0;
    QString sessionId;

    // The body as a JSON object; an empty body is an empty object. Throws 400.
    QJsonObject json() const;
    // A path parameter that must be a positive integer id; throws 404 otherwise.
    qint64 idParam(const QString &name) const;
    QString queryText(const QString &name) const;
    std::optional<qint64> queryInt(const QString &name) const;
};

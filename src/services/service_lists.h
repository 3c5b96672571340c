#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QVariantMap>

// How the REST services read the payload ("data") of an answer. Lists are
// read leniently: a screen is better served by an empty or shortened list
// than by an error for a badly shaped answer.
class ServiceLists {
public:
    // The object elements of a list payload, in the server's order; other
    // elements are dropped. When keys are given, a payload that is an object
    // is looked into under the first of them that holds a list. Anything
    // else gives an empty list.
    static QList<QJsonObject> _toList(const QJsonValue &payload, const QStringList &keys = {});
    // The same list as a JSON array, for callers that keep the raw form.
    static QJsonArray _toArray(const QJsonValue &payload, const QStringList &keys = {});

    // A payload that must be an object; anything else throws ApiException, so
    // the caller handles it like a failed request.
    static QJsonObject _object(const QJsonValue &payload);
    // The payload when it is an object, else an empty object.
    static QJsonObject _objectOrEmpty(const QJsonValue &payload);
};

// Plain (non-coroutine) forwards to the REST client. A service awaits these
// so that no defaulted argument is built inside its own co_await expression.
namespace rest {
QCoro::Task<QJsonValue> get(QString path, QVariantMap query = {});
QCoro::Task<QJsonValue> post(QString path);
QCoro::Task<QJsonValue> post(QString path, QJsonObject body);
QCoro::Task<QJsonValue> patch(QString path, QJsonObject body);
QCoro::Task<QJsonValue> del(QString path);
}  // namespace rest

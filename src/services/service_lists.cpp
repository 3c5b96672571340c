#include "services/service_lists.h"

#include "services/api_client.h"
#include "services/api_exception.h"

namespace {

QJsonArray listIn(const QJsonValue &payload, const QStringList &keys) {
    if (payload.isArray()) {
        return payload.toArray();
    }
    if (payload.isObject()) {
        const QJsonObject o = payload.toObject();
        for (const QString &key : keys) {
            const QJsonValue inner = o.value(key);
            if (inner.isArray()) {
                return inner.toArray();
            }
        }
    }
    return {};
}

}  // namespace

QList<QJsonObject> ServiceLists::_toList(const QJsonValue &payload, const QStringList &keys) {
    const QJsonArray array = listIn(payload, keys);
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (v.isObject()) {
            out.append(v.toObject());
        }
    }
    return out;
}

QJsonArray ServiceLists::_toArray(const QJsonValue &payload, const QStringList &keys) {
    QJsonArray out;
    for (const QJsonValue &v : listIn(payload, keys)) {
        if (v.isObject()) {
            out.append(v);
        }
    }
    return out;
}

QJsonObject ServiceLists::_object(const QJsonValue &payload) {
    if (!payload.isObject()) {
        throw ApiException(-1, QStringLiteral("服务器返回的数据格式有误"));
    }
    return payload.toObject();
}

QJsonObject ServiceLists::_objectOrEmpty(const QJsonValue &payload) {
    return payload.isObject() ? payload.toObject() : QJsonObject();
}

namespace rest {

QCoro::Task<QJsonValue> get(QString path, QVariantMap query) {
    return ApiClient::instance().get(std::move(path), std::move(query));
}

QCoro::Task<QJsonValue> post(QString path) {
    return ApiClient::instance().post(std::move(path));
}

QCoro::Task<QJsonValue> post(QString path, QJsonObject body) {
    return ApiClient::instance().post(std::move(path), QJsonValue(std::move(body)));
}

QCoro::Task<QJsonValue> patch(QString path, QJsonObject body) {
    return ApiClient::instance().patch(std::move(path), QJsonValue(std::move(body)));
}

QCoro::Task<QJsonValue> del(QString path) {
    return ApiClient::instance().del(std::move(path));
}

}  // namespace rest

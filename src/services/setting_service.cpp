#include "services/setting_service.h"

#include "services/service_lists.h"
#include "utils/json_read.h"

QCoro::Task<QJsonObject> SettingService::get() {
    QString path = QStringLiteral("/settings");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_objectOrEmpty(answer);
}

QCoro::Task<> SettingService::update(QJsonObject changes) {
    QString path = QStringLiteral("/settings");
    co_await rest::patch(std::move(path), std::move(changes));
}

QCoro::Task<QJsonObject> SettingService::myQRCode() {
    QString path = QStringLiteral("/qrcode/me");
    const QJsonValue answer = co_await rest::get(std::move(path));
    co_return ServiceLists::_objectOrEmpty(answer);
}

bool SettingService::flag(const QJsonObject &settings, const QString &key, bool defaultValue) {
    const QJsonValue v = settings.value(key);
    if (v.isUndefined()) {
        return defaultValue;
    }
    if (v.isBool()) {
        return v.toBool();
    }
    return json::text(v) == QLatin1String("true");
}

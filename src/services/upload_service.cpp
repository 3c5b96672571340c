#include "services/upload_service.h"

#include "services/api_client.h"
#include "services/app_config.h"
#include "utils/json_read.h"

QCoro::Task<QString> UploadService::upload(QString kind, QString filePath,
                                           QPointer<UploadControl> control) {
    const QJsonValue payload =
        co_await ApiClient::instance().upload(std::move(kind), std::move(filePath), control);
    if (!payload.isObject()) {
        co_return QString();
    }
    const QJsonObject o = payload.toObject();
    if (auto url = json::optText(o, u"url")) {
        co_return *url;
    }
    co_return json::optText(o, u"path").value_or(QString());
}

QString UploadService::resolve(const std::optional<QString> &ref) {
    if (!ref || ref->isEmpty()) {
        return {};
    }
    if (ref->startsWith(QLatin1String("http://")) || ref->startsWith(QLatin1String("https://"))) {
        return *ref;
    }
    static const QString kPrefix = QStringLiteral("/uploads/");
    if (ref->startsWith(kPrefix)) {
        return AppConfig::instance().mediaBase() + ref->mid(8);
    }
    return *ref;
}

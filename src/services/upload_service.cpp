#include "services/upload_service.h"

#include "services/api_client.h"
#include "services/app_config.h"
#include "utils/json_read.h"

#include <QUrl>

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

bool UploadService::isOwnMedia(const QString &url) {
    const QUrl u = QUrl(url, QUrl::StrictMode).adjusted(QUrl::NormalizePathSegments);
    const QUrl base(AppConfig::instance().mediaBase());
    if (!u.isValid() || !base.isValid() || !u.userInfo().isEmpty()) {
        return false;
    }
    const auto defaultPort = [](const QUrl &x) {
        return x.port(x.scheme() == QLatin1String("https") ? 443 : 80);
    };
    const QString prefix = base.path() + QLatin1Char('/');
    return u.scheme() == base.scheme() && u.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(u) == defaultPort(base) && u.path().startsWith(prefix) &&
           !u.path().contains(QLatin1String("/../"));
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

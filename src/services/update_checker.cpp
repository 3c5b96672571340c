#include "services/update_checker.h"

#include "platform/app_info.h"
#include "platform/preferences.h"
#include "services/service_lists.h"
#include "utils/json_read.h"
#include "utils/link_text.h"

#include <QDebug>
#include <exception>
#include <limits>

namespace {
bool g_ran = false;
}  // namespace

QString UpdateOffer::title() const {
    return latestName.isEmpty() ? QStringLiteral("发现新版本")
                                : QStringLiteral("发现新版本 ") + latestName;
}

QString UpdateOffer::text() const {
    QStringList parts;
    if (!notes.isEmpty()) {
        parts << notes;
    }
    if (forced) {
        parts << QStringLiteral("当前版本已停止支持，请更新后继续使用。");
    }
    parts << QStringLiteral("当前版本：") + currentVersion + QStringLiteral(" (") +
                 QString::number(currentBuild) + QLatin1Char(')');
    return parts.join(QStringLiteral("\n\n"));
}

int UpdateChecker::asInt(const QJsonValue &v) {
    // Build numbers beyond int are no builds of ours.
    const qint64 n = json::integer(v, 0);
    return n < 0 || n > std::numeric_limits<int>::max() ? 0 : int(n);
}

bool UpdateChecker::hasRun() {
    return g_ran;
}

void UpdateChecker::resetForTests() {
    g_ran = false;
}

void UpdateChecker::postpone(int latestBuild) {
    Preferences::store().setValue(kSkipKey, latestBuild);
    Preferences::flush();
}

std::optional<UpdateOffer> UpdateChecker::offerFrom(const QJsonValue &answer, int currentBuild,
                                                    const QString &currentVersion) {
    if (!answer.isObject()) {
        return std::nullopt;
    }
    const QJsonValue entry = answer.toObject().value(QLatin1String("windows"));
    if (!entry.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = entry.toObject();
    UpdateOffer offer;
    offer.latestBuild = asInt(o.value(QLatin1String("latest_build")));
    offer.minBuild = asInt(o.value(QLatin1String("min_build")));
    offer.url = json::optText(o, u"url").value_or(QString()).trimmed();
    offer.latestName = json::optText(o, u"latest_name").value_or(QString());
    offer.notes = json::optText(o, u"notes").value_or(QString());
    offer.currentBuild = currentBuild;
    offer.currentVersion = currentVersion;
    // A dialog whose only way forward cannot open is no offer at all.
    if (offer.latestBuild < 1 || currentBuild >= offer.latestBuild ||
        !LinkText::openableUrl(offer.url).isValid()) {
        return std::nullopt;
    }
    offer.forced = currentBuild < offer.minBuild;
    if (!offer.forced) {
        const QVariant skipped = Preferences::store().value(kSkipKey);
        bool ok = false;
        const int skip = skipped.toInt(&ok);
        if (ok && skip == offer.latestBuild) {
            return std::nullopt;
        }
    }
    return offer;
}

QCoro::Task<std::optional<UpdateOffer>> UpdateChecker::check() {
    if (g_ran) {
        co_return std::nullopt;
    }
    g_ran = true;
    try {
        const int current = AppInfo::buildNumber();
        const QString version = AppInfo::version();
        QString path = QStringLiteral("/app/version");
        const QJsonValue answer = co_await rest::get(std::move(path));
        co_return offerFrom(answer, current, version);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[update] check failed:" << e.what();
    }
    co_return std::nullopt;
}

#include "platform/app_info.h"

namespace {
std::optional<QString> g_version;
std::optional<QString> g_build;
}  // namespace

QString AppInfo::version() {
    return g_version.value_or(QStringLiteral(TOVI_VERSION));
}

QString AppInfo::buildText() {
    return g_build.value_or(QStringLiteral(TOVI_BUILD_NUMBER));
}

int AppInfo::buildNumber() {
    bool ok = false;
    const int n = buildText().trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString AppInfo::versionText() {
    const QString v = version();
    const QString b = buildText();
    if (v.isEmpty() || b.isEmpty()) {
        return {};
    }
    return v + QLatin1Char('+') + b;
}

void AppInfo::setForTests(std::optional<QString> version, std::optional<QString> build) {
    g_version = std::move(version);
    g_build = std::move(build);
}

#include "platform/preferences.h"

#include "platform/app_paths.h"

#include <QFile>

namespace {
std::unique_ptr<QSettings> g_store;
}

QString Preferences::filePath() {
    return AppPaths::supportDir() + QStringLiteral("/preferences.ini");
}

QSettings &Preferences::store() {
    if (!g_store) {
        reopen();
    }
    return *g_store;
}

void Preferences::reopen() {
    if (g_store) {
        g_store->sync();
    }
    g_store = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

void Preferences::flush() {
    QSettings &s = store();
    s.sync();
    QFile::setPermissions(s.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

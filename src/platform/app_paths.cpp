#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString g_root;  // empty: ordinary folders
}

QString AppPaths::localDataHome() {
    QString override = qEnvironmentVariable("TOVI_DATA_HOME");
    if (!override.isEmpty()) {
        return override;
    }
#ifdef Q_OS_WIN
    QString v = qEnvironmentVariable("LOCALAPPDATA");
    if (v.isEmpty()) {
        v = qEnvironmentVariable("APPDATA");
    }
    return v;
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString AppPaths::ensure(const QString &dir) {
    QDir().mkpath(dir);
    return dir;
}

QString AppPaths::documentsDir() {
    if (!g_root.isEmpty()) {
        return ensure(g_root + QStringLiteral("/documents"));
    }
    return ensure(localDataHome() + QStringLiteral("/Tovi/documents"));
}

QString AppPaths::supportDir() {
    if (!g_root.isEmpty()) {
        return ensure(g_root + QStringLiteral("/support"));
    }
    return ensure(localDataHome() + QStringLiteral("/Tovi/support"));
}

QString AppPaths::tempDir() {
    if (!g_root.isEmpty()) {
        return ensure(g_root + QStringLiteral("/temp"));
    }
    return ensure(localDataHome() + QStringLiteral("/Tovi/temp"));
}

void AppPaths::redirect(const QString &root) {
    QDir().mkpath(root);
    g_root = root;
}

void AppPaths::resetForTests() {
    g_root.clear();
}

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_root;  // empty: ordinary folders
}  // namespace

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

namespace {

// Our own top folder: the profile slot's root, else Tovi in the data home.
QString ownRoot() {
    return g_root.isEmpty() ? AppPaths::localDataHome() + QStringLiteral("/Tovi") : g_root;
}

}  // namespace

void AppPaths::makePrivateDir(const QString &dir) {
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void AppPaths::makePrivateFile(const QString &path) {
    if (QFileInfo::exists(path)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

QString AppPaths::ensure(const QString &dir) {
    // The root closes everything under it, even folders made by older versions.
    makePrivateDir(ownRoot());
    makePrivateDir(dir);
    return dir;
}

QString AppPaths::documentsDir() {
    return ensure(ownRoot() + QStringLiteral("/documents"));
}

QString AppPaths::supportDir() {
    return ensure(ownRoot() + QStringLiteral("/support"));
}

QString AppPaths::tempDir() {
    if (!g_root.isEmpty()) {
        return ensure(g_root + QStringLiteral("/temp"));
    }
    return ensure(localDataHome() + QStringLiteral("/Tovi/temp"));
}

void AppPaths::redirect(const QString &root) {
    makePrivateDir(root);
    g_root = root;
}

void AppPaths::resetForTests() {
    g_root.clear();
}

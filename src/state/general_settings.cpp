#include "state/general_settings.h"

#include "platform/app_info.h"
#include "platform/app_paths.h"
#include "services/image_cache.h"
#include "services/local_db.h"
#include "state/message_store.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>
#include <optional>
#include <stdexcept>

namespace {
std::optional<QStringList> g_folders;
constexpr qint64 kKB = 1024;
constexpr qint64 kMB = kKB * 1024;
constexpr qint64 kGB = kMB * 1024;
}  // namespace

GeneralSettings::GeneralSettings(QObject *parent) : QObject(parent) {}

QString GeneralSettings::fmtBytes(qint64 n) {
    if (n < kKB) {
        return QString::number(n) + QStringLiteral(" B");
    }
    if (n < kMB) {
        return QString::number(double(n) / double(kKB), 'f', 1) + QStringLiteral(" KB");
    }
    if (n >= kGB) {
        return QString::number(double(n) / double(kGB), 'f', 2) + QStringLiteral(" GB");
    }
    return QString::number(double(n) / double(kMB), 'f', 1) + QStringLiteral(" MB");
}

QStringList GeneralSettings::cacheFolders() {
    if (g_folders) {
        return *g_folders;
    }
    return {ImageCache::instance().diskFolder(), AppPaths::tempDir()};
}

void GeneralSettings::setCacheFoldersForTests(QStringList folders) {
    g_folders = std::move(folders);
}

qint64 GeneralSettings::sizeOf(const QStringList &folders) {
    qint64 total = 0;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        // Links are neither followed nor counted: they are not ours to clear.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += qMax<qint64>(0, it.fileInfo().size());
        }
    }
    return total;
}

void GeneralSettings::emptyFolders(const QStringList &folders) {
    for (const QString &folder : folders) {
        QDir dir(folder);
        if (!dir.exists()) {
            continue;
        }
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &e : entries) {
            if (e.isDir() && !e.isSymLink()) {
                QDir(e.absoluteFilePath()).removeRecursively();
            } else {
                QFile::remove(e.absoluteFilePath());
            }
        }
    }
}

void GeneralSettings::loadVersion() {
    versionText_ = AppInfo::versionText();
    Q_EMIT changed();
}

QCoro::Task<> GeneralSettings::calcCache() {
    QPointer<GeneralSettings> self(this);
    const QStringList folders = cacheFolders();
    QFuture<qint64> measured = QtConcurrent::run([folders] { return sizeOf(folders); });
    const qint64 total = co_await measured;
    if (!self) {
        co_return;
    }
    cacheText_ = fmtBytes(total);
    Q_EMIT changed();
}

QCoro::Task<> GeneralSettings::clearCache() {
    QPointer<GeneralSettings> self(this);
    ImageCache::instance().clearMemory();
    const QStringList folders = cacheFolders();
    QFuture<void> cleared = QtConcurrent::run([folders] { emptyFolders(folders); });
    co_await cleared;
    if (!self) {
        co_return;
    }
    co_await calcCache();
}

int GeneralSettings::clearMessages() {
    const int n = MessageStore::instance().clearAll();
    if (n == LocalDB::kFailed) {
        throw std::runtime_error("本地数据库写入失败");
    }
    return n;
}

#include "platform/picture_album.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

QString &testRoot() {
    static QString root;
    return root;
}

}  // namespace

void PictureAlbum::setRootForTests(const QString &root) {
    testRoot() = root;
}

QString PictureAlbum::folderOf(const QString &album) {
    QString root = testRoot();
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    }
    if (root.isEmpty()) {
        root = QDir::homePath();
    }
    return root + QLatin1Char('/') + album;
}

QString PictureAlbum::savePng(const QByteArray &png, const QString &album,
                              const QString &baseName) {
    const QString dir = folderOf(album);
    if (!QDir().mkpath(dir)) {
        throw std::runtime_error("无法创建相册文件夹");
    }
    QString path = dir + QLatin1Char('/') + baseName + QStringLiteral(".png");
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = dir + QLatin1Char('/') + baseName + QLatin1Char('_') + QString::number(n) +
               QStringLiteral(".png");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        throw std::runtime_error("无法写入图片文件");
    }
    return path;
}

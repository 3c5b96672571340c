#include "services/image_cache.h"

#include "platform/app_paths.h"
#include "services/api_exception.h"
#include "services/download_service.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {

constexpr int kMemoryBudgetKb = 64 * 1024;  // decoded pixels kept in memory

QImage decode(const QByteArray &bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (maxSide > 0) {
        const QSize size = reader.size();
        const int shorter = qMin(size.width(), size.height());
        if (shorter > maxSide) {
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatioByExpanding));
        }
    }
    return reader.read();
}

}  // namespace

ImageCache &ImageCache::instance() {
    static auto *cache = new ImageCache;  // lives until the process ends
    return *cache;
}

ImageCache::ImageCache() : memory_(kMemoryBudgetKb) {}

ImageCache::~ImageCache() = default;

QString ImageCache::diskFolder() const {
    if (!folder_.isEmpty()) {
        return folder_;
    }
    return AppPaths::supportDir() + QStringLiteral("/image_cache");
}

void ImageCache::setDiskFolderForTests(const QString &folder) {
    folder_ = folder;
}

void ImageCache::clearMemory() {
    memory_.clear();
}

QString ImageCache::_key(const QString &url, int maxSide) {
    return QString::number(maxSide) + QLatin1Char(' ') + url;
}

QString ImageCache::_diskPath(const QString &url) const {
    // A hash names the file, so nothing in the URL can choose the path.
    const QByteArray h = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return diskFolder() + QLatin1Char('/') + QString::fromLatin1(h);
}

std::optional<QImage> ImageCache::cached(const QString &url, int maxSide) const {
    if (const QImage *img = memory_.object(_key(url, maxSide))) {
        return *img;
    }
    return std::nullopt;
}

QCoro::Task<QImage> ImageCache::load(QString url, int maxSide) {
    const QString key = _key(url, maxSide);
    if (const QImage *img = memory_.object(key)) {
        co_return *img;
    }
    if (auto it = inFlight_.constFind(key); it != inFlight_.constEnd()) {
        QFuture<QImage> shared = (*it)->future();
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    inFlight_.insert(key, promise);

    QImage img = co_await _fetchAndDecode(url, maxSide);
    if (!img.isNull()) {
        memory_.insert(key, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes() / 1024));
    }
    inFlight_.remove(key);
    promise->addResult(img);
    promise->finish();
    co_return img;
}

QCoro::Task<QImage> ImageCache::decodeAway(QByteArray bytes) {
    QFuture<QImage> decoded =
        QtConcurrent::run([bytes = std::move(bytes)] { return decode(bytes, 0); });
    co_return co_await decoded;
}

QCoro::Task<QByteArray> ImageCache::pngAway(QByteArray bytes) {
    QFuture<QByteArray> encoded = QtConcurrent::run([bytes = std::move(bytes)] {
        const QImage picture = decode(bytes, 0);
        QByteArray png;
        if (!picture.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        return png;
    });
    co_return co_await encoded;
}

QCoro::Task<QImage> ImageCache::_fetchAndDecode(QString url, int maxSide) {
    const QString path = _diskPath(url);
    QFuture<QImage> fromDisk = QtConcurrent::run([path, maxSide] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? decode(f.readAll(), maxSide) : QImage();
    });
    QImage img = co_await fromDisk;
    if (!img.isNull()) {
        co_return img;
    }

    const QByteArray bytes = co_await _download(url);
    if (bytes.isEmpty()) {
        co_return QImage();
    }
    const QString folder = diskFolder();
    QFuture<QImage> decoded = QtConcurrent::run([bytes, path, folder, maxSide] {
        QImage out = decode(bytes, maxSide);
        if (!out.isNull()) {
            // Only pictures that decode are kept; a failed write just means
            // the next start downloads again.
            // Which pictures a user has seen is theirs only.
            AppPaths::makePrivateDir(folder);
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                if (file.commit()) {
                    AppPaths::makePrivateFile(path);
                }
            }
        }
        return out;
    });
    co_return co_await decoded;
}

QCoro::Task<QByteArray> ImageCache::_download(QString url) {
    if (!DownloadService::isWebUrl(url)) {
        co_return QByteArray();
    }
    ++downloads_;
    // The download service bounds the body while it reads (and refuses a
    // larger declared length), so a picture address that streams without
    // end costs no more than the bound.
    QByteArray bytes;
    try {
        QPointer<DownloadControl> none;
        bytes = co_await DownloadService::instance().fetch(std::move(url), std::move(none));
    } catch (const ApiException &) {
        bytes.clear();  // any failure is a picture that cannot be loaded
    }
    co_return bytes;
}

#pragma once

#include <qcoro/qcorotask.h>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

template <typename T>
class QPromise;

// The one shared loader of network pictures (avatars, message pictures,
// moments). Pictures are kept decoded in memory (bounded by size) and as the
// downloaded bytes on disk, so a restart does not fetch them again. Decoding
// runs on a worker thread; concurrent requests for one picture share one
// download.
class ImageCache : public QObject {
    Q_OBJECT
public:
    static ImageCache &instance();

    // The picture at `url` (http or https), scaled down so that its shorter
    // side is at most `maxSide` pixels (0: full size). A null image when it
    // cannot be loaded; never throws.
    QCoro::Task<QImage> load(QString url, int maxSide = 0);
    // The decoded picture when it is in memory already.
    std::optional<QImage> cached(const QString &url, int maxSide = 0) const;

    // Downloaded bytes decoded on a worker thread, full size (null when they
    // are not a picture); and the same picture written as PNG (empty then).
    static QCoro::Task<QImage> decodeAway(QByteArray bytes);
    static QCoro::Task<QByteArray> pngAway(QByteArray bytes);

    // The folder of the disk cache (inside the profile's cache folder).
    QString diskFolder() const;
    void setDiskFolderForTests(const QString &folder);
    void clearMemory();
    int downloadsForTests() const { return downloads_; }

private:
    ImageCache();
    ~ImageCache() override;
    QCoro::Task<QImage> _fetchAndDecode(QString url, int maxSide);
    QCoro::Task<QByteArray> _download(QString url);
    QString _diskPath(const QString &url) const;
    static QString _key(const QString &url, int maxSide);

    QCache<QString, QImage> memory_;
    QHash<QString, std::shared_ptr<QPromise<QImage>>> inFlight_;
    QString folder_;
    int downloads_ = 0;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Waits and bounds of downloads; tests shorten them.
struct DownloadLimits {
    int stallTimeoutMs = 30'000;        // without a byte from the server
    qint64 maxFetchBytes = 30LL << 20;  // a body kept in memory (a picture)
    qint64 maxFileBytes = 4LL << 30;    // a file written to disk
};

// Lets a caller follow a download and stop it. Cancelling, or destroying the
// control, makes the download fail with "下载已取消".
class DownloadControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel() { Q_EMIT cancelRequested(); }

Q_SIGNALS:
    // `total` is -1 while the size is not known.
    void progress(qint64 received, qint64 total);
    void cancelRequested();
};

// Plain downloads of media references (a message's file or picture): a GET
// with no REST headers and no token, over http or https only, through one
// network manager that trusts the configured CA. Every failure is an
// ApiException with text fit to show.
class DownloadService {
public:
    static DownloadService &instance();
    static DownloadLimits &limits();

    // Only http and https: a media reference never reaches local files or
    // other schemes.
    static bool isWebUrl(const QString &url);

    // The body at `url`, at most limits().maxFetchBytes: a larger declared
    // length is refused at once, and reading stops at the bound ("文件过大").
    QCoro::Task<QByteArray> fetch(QString url, QPointer<DownloadControl> control);

    // Saves the file at `url` into folder() under `name` made safe
    // (SafeFileName), never over an existing file: " (2)", " (3)" … go before
    // the extension. Completes with the path written; a failed or cancelled
    // download leaves no file behind.
    QCoro::Task<QString> saveFile(QString url, QString name, QPointer<DownloadControl> control);

    // The downloads folder (the home folder when the system names none).
    static QString folder();
    static void setFolderForTests(const QString &folder);
    // `name` in `folder`, with " (2)", " (3)" … before the extension when taken;
    // empty when every candidate is taken.
    static QString freePath(const QString &folder, const QString &name);

    ~DownloadService();

private:
    DownloadService();
    QNetworkReply *_get(const QUrl &url, const QPointer<DownloadControl> &control,
                        const std::shared_ptr<bool> &cancelled);
    static void _refuseOversized(QNetworkReply *reply, qint64 max,
                                 const std::shared_ptr<bool> &tooLarge);

    std::unique_ptr<QNetworkAccessManager> nam_;
    quint64 caGeneration_ = 0;
};

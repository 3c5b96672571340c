#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Downloads the file of a file message into the downloads folder under a safe
// name (no folders, no "..", never over an existing file).
class MessageFileDownload : public QObject {
    Q_OBJECT
public:
    explicit MessageFileDownload(QObject *parent = nullptr);
    ~MessageFileDownload() override;

    // Starts the download of `url` under `name`; false when one is running or
    // the URL is not http(s).
    bool start(const QString &url, const QString &name);
    bool running() const { return reply_ != nullptr; }

    // The name a message's file is stored under: path parts and control
    // characters removed, never empty, never a dot-only name.
    static QString safeFileName(const QString &name);
    // `name` in `folder`, with " (2)", " (3)" … before the extension when taken.
    static QString freePath(const QString &folder, const QString &name);
    static QString folder();
    static void setFolderForTests(const QString &folder);

Q_SIGNALS:
    void progress(qreal fraction);
    void finished(const QString &path);
    void failed(const QString &reason);

private:
    void _onFinished();

    QNetworkAccessManager *nam_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QSaveFile *file_ = nullptr;
    QString path_;
};

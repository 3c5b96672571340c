#include "widgets/message_file_download.h"

#include "services/app_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace {
QString &folderOverride() {
    static QString f;
    return f;
}
}  // namespace

MessageFileDownload::MessageFileDownload(QObject *parent)
    : QObject(parent), nam_(new QNetworkAccessManager(this)) {}

MessageFileDownload::~MessageFileDownload() {
    if (reply_) {
        reply_->abort();
    }
    if (file_) {
        file_->cancelWriting();
        delete file_;
    }
}

QString MessageFileDownload::folder() {
    if (!folderOverride().isEmpty()) {
        return folderOverride();
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) {
        dir = QDir::homePath();
    }
    return dir;
}

void MessageFileDownload::setFolderForTests(const QString &folder) {
    folderOverride() = folder;
}

QString MessageFileDownload::safeFileName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control || c == QChar(0)) {
            out.append(QLatin1Char('_'));
        } else {
            out.append(c);
        }
    }
    out = out.trimmed();
    // No hidden or dot-only names ("..", "."), which would name a folder.
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    if (out.isEmpty()) {
        out = QStringLiteral("文件");
    }
    return out.left(200);
}

QString MessageFileDownload::freePath(const QString &folder, const QString &name) {
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    if (!QFileInfo::exists(candidate)) {
        return candidate;
    }
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int i = 2; i < 10000; ++i) {
        candidate = dir.filePath(base + QStringLiteral(" (") + QString::number(i) +
                                 QLatin1Char(')') + suffix);
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

bool MessageFileDownload::start(const QString &url, const QString &name) {
    const QUrl u(url);
    if (reply_ || !(u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))) {
        return false;
    }
    QDir().mkpath(folder());
    path_ = freePath(folder(), safeFileName(name));
    if (path_.isEmpty()) {
        return false;
    }
    file_ = new QSaveFile(path_);
    if (!file_->open(QIODevice::WriteOnly)) {
        delete file_;
        file_ = nullptr;
        return false;
    }
    QNetworkRequest req(u);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    const QString ca = AppConfig::instance().caFile();
    if (!ca.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(QSslCertificate::fromPath(ca));
        req.setSslConfiguration(conf);
    }
    reply_ = nam_->get(req);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        if (reply_ && file_) {
            file_->write(reply_->readAll());
        }
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
        Q_EMIT progress(total > 0 ? qreal(got) / qreal(total) : 0.0);
    });
    connect(reply_, &QNetworkReply::finished, this, &MessageFileDownload::_onFinished);
    return true;
}

void MessageFileDownload::_onFinished() {
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        file_->cancelWriting();
        delete file_;
        file_ = nullptr;
        Q_EMIT failed(reply->errorString());
        return;
    }
    file_->write(reply->readAll());
    const bool ok = file_->commit();
    delete file_;
    file_ = nullptr;
    if (ok) {
        Q_EMIT finished(path_);
    } else {
        Q_EMIT failed(QStringLiteral("无法写入文件"));
    }
}

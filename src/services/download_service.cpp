#include "services/download_service.h"

#include "services/api_exception.h"
#include "services/trusted_ca.h"
#include "utils/safe_file_name.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

namespace {

const QString kBadAddress = QStringLiteral("下载地址无效");
const QString kCancelled = QStringLiteral("下载已取消");
const QString kStalled = QStringLiteral("下载超时，请检查网络后重试");
const QString kTooLarge = QStringLiteral("文件过大");
const QString kCannotWrite = QStringLiteral("无法写入文件");
const QString kDefaultName = QStringLiteral("文件");
constexpr int kMaxCandidates = 10'000;
constexpr qint64 kReadBufferBytes = 1LL << 20;

QString &folderOverride() {
    static QString f;
    return f;
}

QString candidate(const QDir &dir, const QString &name, int n) {
    if (n < 2) {
        return dir.filePath(name);
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return dir.filePath(info.completeBaseName() + QStringLiteral(" (") + QString::number(n) +
                        QLatin1Char(')') + suffix);
}

// Claims a free name by creating it, so that two downloads of one name at
// the same time never end in the same file.
QString reserve(const QString &folder, const QString &name) {
    const QDir dir(folder);
    for (int n = 1; n < kMaxCandidates; ++n) {
        QString path = candidate(dir, name, n);
        if (QFileInfo::exists(path)) {
            continue;
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return path;
        }
    }
    return {};
}

// Why a finished reply failed, or nothing when it did not.
std::optional<QString> failureOf(QNetworkReply *reply, bool cancelled, bool tooLarge) {
    if (tooLarge) {
        return kTooLarge;
    }
    if (cancelled) {
        return kCancelled;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError) {
        return kStalled;  // not ours: the transfer timeout
    }
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        return reply->errorString();
    }
    return std::nullopt;
}

}  // namespace

DownloadService &DownloadService::instance() {
    static auto *service = new DownloadService;  // lives until the process ends
    return *service;
}

DownloadLimits &DownloadService::limits() {
    static DownloadLimits l;
    return l;
}

DownloadService::DownloadService() : nam_(std::make_unique<QNetworkAccessManager>()) {}

DownloadService::~DownloadService() = default;

bool DownloadService::isWebUrl(const QString &url) {
    const QUrl u(url);
    return u.isValid() &&
           (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"));
}

QString DownloadService::folder() {
    if (!folderOverride().isEmpty()) {
        return folderOverride();
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) {
        dir = QDir::homePath();
    }
    return dir;
}

void DownloadService::setFolderForTests(const QString &folder) {
    folderOverride() = folder;
}

QString DownloadService::freePath(const QString &folder, const QString &name) {
    const QDir dir(folder);
    for (int n = 1; n < kMaxCandidates; ++n) {
        QString path = candidate(dir, name, n);
        if (!QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

QNetworkReply *DownloadService::_get(const QUrl &url, const QPointer<DownloadControl> &control,
                                     const std::shared_ptr<bool> &cancelled) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(limits().stallTimeoutMs);
    TrustedCa::apply(request);
    TrustedCa::dropStaleConnections(*nam_, caGeneration_);
    QNetworkReply *reply = nam_->get(request);
    // The network stops reading while this much waits unread, so memory
    // follows what the caller keeps, not what the server sends.
    reply->setReadBufferSize(kReadBufferBytes);
    if (control) {
        auto stop = [reply, cancelled] {
            *cancelled = true;
            reply->abort();
        };
        QObject::connect(control, &DownloadControl::cancelRequested, reply, stop);
        QObject::connect(control, &QObject::destroyed, reply, stop);
        // The check matters while the control is being destroyed: aborting
        // then can still report progress.
        QObject::connect(reply, &QNetworkReply::downloadProgress, control,
                         [c = control](qint64 got, qint64 total) {
                             if (c) {
                                 Q_EMIT c->progress(got, total);
                             }
                         });
    }
    return reply;
}

void DownloadService::_refuseOversized(QNetworkReply *reply, qint64 max,
                                       const std::shared_ptr<bool> &tooLarge) {
    // A declared length past the bound is refused before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, max, tooLarge] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > max && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
}

QCoro::Task<QByteArray> DownloadService::fetch(QString url, QPointer<DownloadControl> control) {
    if (!isWebUrl(url)) {
        throw ApiException(-1, kBadAddress);
    }
    auto cancelled = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    auto body = std::make_shared<QByteArray>();
    QNetworkReply *reply = _get(QUrl(url), control, cancelled);
    const qint64 max = limits().maxFetchBytes;
    _refuseOversized(reply, max, tooLarge);
    // The bound holds while reading: a body is never kept past it.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, max] {
        if (*tooLarge) {
            return;
        }
        body->append(reply->read(max + 1 - body->size()));
        if (body->size() > max) {
            *tooLarge = true;
            body->clear();
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    reply->deleteLater();
    if (const auto failure = failureOf(reply, *cancelled, *tooLarge)) {
        throw ApiException(-1, *failure);
    }
    body->append(reply->read(max + 1 - body->size()));
    if (body->size() > max) {
        throw ApiException(-1, kTooLarge);
    }
    co_return *body;
}

QCoro::Task<QString> DownloadService::saveFile(QString url, QString name,
                                               QPointer<DownloadControl> control) {
    if (!isWebUrl(url)) {
        throw ApiException(-1, kBadAddress);
    }
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString path = reserve(dir, SafeFileName::sanitize(name, kDefaultName));
    if (path.isEmpty()) {
        throw ApiException(-1, kCannotWrite);
    }
    // The bytes go to a temporary file that takes the reserved name only when
    // the whole file is there.
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        QFile::remove(path);
        throw ApiException(-1, kCannotWrite);
    }
    auto cancelled = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    auto writeFailed = std::make_shared<bool>(false);
    auto written = std::make_shared<qint64>(0);
    const qint64 max = limits().maxFileBytes;
    QNetworkReply *reply = _get(QUrl(url), control, cancelled);
    _refuseOversized(reply, max, tooLarge);
    auto drain = [reply, file, written, tooLarge, writeFailed, max] {
        if (*tooLarge || *writeFailed) {
            return;
        }
        const QByteArray chunk = reply->readAll();
        *written += chunk.size();
        if (*written > max) {
            *tooLarge = true;
            reply->abort();
        } else if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    reply->deleteLater();
    std::optional<QString> failure = *writeFailed ? std::optional<QString>(kCannotWrite)
                                                  : failureOf(reply, *cancelled, *tooLarge);
    if (!failure) {
        drain();
        if (*tooLarge) {
            failure = kTooLarge;
        } else if (*writeFailed || !file->commit()) {
            failure = kCannotWrite;
        }
    }
    if (failure) {
        file->cancelWriting();
        file.reset();
        QFile::remove(path);  // the reserved name
        throw ApiException(-1, *failure);
    }
    co_return path;
}

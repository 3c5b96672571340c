#include "dev_server.h"

#include <sqlite3.h>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <csignal>

#ifndef TOVI_DEVSERVER_PATH
#define TOVI_DEVSERVER_PATH ""
#endif

DevServer::DevServer(const QStringList &extraArgs) : proc_(std::make_unique<QProcess>()) {
    extraArgs_ = extraArgs;
    _start(QStringLiteral("0"));
}

void DevServer::_start(const QString &port) {
    if (QByteArray(TOVI_DEVSERVER_PATH).isEmpty()) {
        error_ = QStringLiteral("built without the dev server");
        return;
    }
    error_.clear();
    out_.clear();
    proc_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--port"),     port,     QStringLiteral("--data"), dir_.path(),
                     QStringLiteral("--sms-code"), smsCode()};
    args += extraArgs_;
    proc_->start(QStringLiteral(TOVI_DEVSERVER_PATH), args);
    if (!proc_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start tovi-devserver: ") + proc_->errorString();
        return;
    }
    // The first line is the base URL; the server starts within a second even
    // under the sanitizers.
    QDeadlineTimer deadline(20000);
    while (!out_.contains('\n') && !deadline.hasExpired()) {
        if (proc_->state() != QProcess::Running)
            break;
        proc_->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 500)));
        out_ += proc_->readAllStandardOutput();
    }
    const QByteArray first = out_.left(out_.indexOf('\n')).trimmed();
    if (!first.startsWith("http")) {
        error_ = QStringLiteral("tovi-devserver did not print its URL: ") + QString::fromUtf8(out_);
        return;
    }
    base_ = QUrl(QString::fromUtf8(first));
}

void DevServer::stop() {
    if (proc_->state() != QProcess::NotRunning) {
        proc_->terminate();
        if (!proc_->waitForFinished(5000)) {
            proc_->kill();
            proc_->waitForFinished(2000);
        }
    }
}

void DevServer::sendSignal(int signalNumber) {
    if (proc_->state() == QProcess::Running)
        ::kill(pid_t(proc_->processId()), signalNumber);
}

bool DevServer::waitForCleanExit(int waitMs) {
    const bool ended = proc_->state() == QProcess::NotRunning || proc_->waitForFinished(waitMs);
    out_ += proc_->readAllStandardOutput();
    return ended && proc_->exitStatus() == QProcess::NormalExit && proc_->exitCode() == 0;
}

void DevServer::crash() {
    if (proc_->state() != QProcess::NotRunning) {
        proc_->kill();
        proc_->waitForFinished(5000);
    }
}

bool DevServer::restart() {
    stop();
    const QUrl before = base_;
    // The same port, so that clients configured with the old URL find it again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        _start(QString::number(before.port()));
        if (isRunning() && base_ == before) {
            return true;
        }
        stop();
        QThread::msleep(100);  // the port may still be held for a moment
    }
    return false;
}

DevServer::~DevServer() {
    stop();
}

bool DevServer::isRunning() const {
    return base_.isValid() && proc_->state() == QProcess::Running;
}

QUrl DevServer::restBase() const {
    QUrl u = base_;
    u.setPath(QStringLiteral("/api/v1"));
    return u;
}

QUrl DevServer::wsUrl(const QString &token) const {
    QUrl u = base_;
    u.setScheme(base_.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                         : QStringLiteral("ws"));
    u.setPath(QStringLiteral("/ws"));
    u.setQuery(QStringLiteral("token=") + token);
    return u;
}

QStringList DevServer::outputLines() {
    out_ += proc_->readAllStandardOutput();
    return QString::fromUtf8(out_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject DevServer::admin(const QString &path, const QJsonObject &body) {
    QFile f(dir_.filePath(QStringLiteral("admin.secret")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QNetworkAccessManager nam;
    QUrl u = base_;
    u.setPath(path);
    QNetworkRequest req(u);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("x-admin-secret", f.readAll().trimmed());
    QNetworkReply *reply = nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject env = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (env.value(QStringLiteral("code")).toInt(-1) != 0)
        return {};
    const QJsonValue data = env.value(QStringLiteral("data"));
    return data.isObject() ? data.toObject() : QJsonObject{{QStringLiteral("ok"), true}};
}

bool DevServer::banUser(const QString &userId, bool banned) {
    return !admin(QStringLiteral("/admin/ban"), QJsonObject{{QStringLiteral("user_id"), userId},
                                                            {QStringLiteral("banned"), banned}})
                .isEmpty();
}

QString DevServer::agedToken(const QString &userId, qint64 ageSeconds) {
    return admin(QStringLiteral("/admin/token"),
                 QJsonObject{{QStringLiteral("user_id"), userId},
                             {QStringLiteral("age_s"), double(ageSeconds)}})
        .value(QStringLiteral("token"))
        .toString();
}

bool DevServer::setMessageTimes(const QStringList &ids, const std::function<qint64(int)> &timeOf) {
    stop();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open((dataDir() + QStringLiteral("/tovi-devserver.db")).toUtf8().constData(),
                           &db) == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, "UPDATE messages SET created_at = ? WHERE id = ?", -1, &st,
                            nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < ids.size(); ++i) {
        sqlite3_bind_int64(st, 1, timeOf(i));
        sqlite3_bind_int64(st, 2, ids.at(i).toLongLong());
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return restart() && ok;
}

bool DevServer::advanceClock(qint64 ms) {
    return !admin(QStringLiteral("/admin/clock"),
                  QJsonObject{{QStringLiteral("advance_ms"), double(ms)}})
                .isEmpty();
}

bool DevServer::setAppVersion(const QJsonObject &answer) {
    return !admin(QStringLiteral("/admin/app-version"), answer).isEmpty();
}

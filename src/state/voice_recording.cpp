#include "state/voice_recording.h"

#include "services/app_config.h"
#include "services/permission_helper.h"

#include <qcoro/qcorosignal.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>

VoiceRecording::VoiceRecording(QObject *parent) : QObject(parent) {}

VoiceRecording::~VoiceRecording() {
    cancel();
}

QString VoiceRecording::newClipPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    return QDir(dir).filePath(QStringLiteral("voice_") +
                              QString::number(QDateTime::currentMSecsSinceEpoch()) +
                              QStringLiteral(".m4a"));
}

qint64 VoiceRecording::elapsedMs() const {
    return recorder_ ? recorder_->elapsedMs() : 0;
}

QCoro::Task<bool> VoiceRecording::begin(QPointer<QObject> screen) {
    QPointer<VoiceRecording> self(this);
    startError_.clear();
    if (active()) {
        co_return true;
    }
    const bool granted = co_await PermissionHelper::ensureMicPermission(std::move(screen));
    if (!self || !granted) {
        co_return false;
    }
    const auto source = AppConfig::instance().audioMode() == QLatin1String("test")
                            ? VoiceRecorder::Source::TestTone
                            : VoiceRecorder::Source::Microphone;
    auto *recorder = new VoiceRecorder(source, this);
    connect(recorder, &VoiceRecorder::levelChanged, this, &VoiceRecording::levelChanged);
    path_ = newClipPath();
    QString error;
    if (!recorder->start(path_, &error)) {
        delete recorder;
        startError_ = error;
        path_.clear();
        co_return false;
    }
    recorder_ = recorder;
    Q_EMIT activeChanged(true);
    co_return true;
}

QCoro::Task<VoiceRecording::Result> VoiceRecording::finish() {
    Result r;
    if (!active()) {
        r.error = QStringLiteral("没有正在进行的录音");
        co_return r;
    }
    QPointer<VoiceRecording> self(this);
    QPointer<VoiceRecorder> recorder = recorder_;
    const QString path = path_;
    r.seconds = wholeSeconds(recorder->elapsedMs());
    recorder->stop();
    Q_EMIT activeChanged(false);
    // The recorder gives up by itself after its own time-out; the wait here is
    // longer, so it ends even if the recorder went away meanwhile.
    const auto wait = std::chrono::milliseconds(VoiceRecorder::Timing::finishTimeoutMs + 1000);
    const auto done = co_await qCoro(recorder.get(), &VoiceRecorder::finished, wait);
    if (recorder) {
        recorder->deleteLater();
    }
    if (self) {
        path_.clear();
    }
    if (!done || !std::get<0>(*done)) {
        r.error = done ? std::get<1>(*done) : QStringLiteral("录音文件未能写完");
        QFile::remove(path);
        co_return r;
    }
    if (r.seconds == 0) {
        QFile::remove(path);
        r.outcome = Outcome::TooShort;
        co_return r;
    }
    if (!QFile::exists(path)) {
        r.error = QStringLiteral("录音文件不存在");
        co_return r;
    }
    r.outcome = Outcome::Recorded;
    r.path = path;
    co_return r;
}

void VoiceRecording::cancel() {
    if (!recorder_) {
        return;
    }
    const bool was = recorder_->recording();
    recorder_->cancel();
    recorder_->deleteLater();
    recorder_ = nullptr;
    path_.clear();
    if (was) {
        Q_EMIT activeChanged(false);
    }
}

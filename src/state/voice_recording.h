#pragma once

#include "platform/voice_recorder.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>

// One voice message being recorded, with the rules a phone's hold-to-talk bar
// and the desktop's record button share: the microphone is asked for first,
// the file is "voice_<epoch ms>.m4a" in the temporary folder, the duration is
// the whole seconds between start and stop, and under one second nothing is
// kept.
class VoiceRecording : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Recorded, TooShort, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString path;     // the finished file (Recorded only)
        int seconds = 0;  // whole seconds, rounded down
        QString error;
    };

    explicit VoiceRecording(QObject *parent = nullptr);
    ~VoiceRecording() override;

    // Asks for the microphone over `screen` (a refusal shows the settings
    // dialog there), then starts recording. False when refused or when the
    // recorder could not start (startError() then tells why).
    QCoro::Task<bool> begin(QPointer<QObject> screen);
    bool active() const { return recorder_ && recorder_->recording(); }
    qint64 elapsedMs() const;
    QString startError() const { return startError_; }
    // Stops and completes once the file is whole.
    QCoro::Task<Result> finish();
    // Stops and removes the file.
    void cancel();

    // "voice_" + epoch milliseconds + ".m4a" in the temporary folder.
    static QString newClipPath();
    static int wholeSeconds(qint64 ms) { return ms <= 0 ? 0 : int(ms / 1000); }

    static QString tooShortText() { return QStringLiteral("说话时间太短"); }
    static QString startFailedText() { return QStringLiteral("录音启动失败"); }

Q_SIGNALS:
    void activeChanged(bool active);
    void levelChanged(double level);

private:
    QPointer<VoiceRecorder> recorder_;
    QString path_;
    QString startError_;
};

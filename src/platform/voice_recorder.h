#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Records one voice clip from the microphone (or a synthetic tone) into an
// .m4a file: AAC-LC at 128 kbit/s, 44.1 kHz, two channels, or Opus in the
// same container where no AAC encoder is installed. The source is the only
// part that differs between the two; the chain after it is the same.
// Lives on the Qt thread; GStreamer's messages are read off its bus here.
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    enum class Source { Microphone, TestTone };

    struct Timing {
        static inline int busPollMs = 50;          // level and end-of-stream checks
        static inline int finishTimeoutMs = 3000;  // longest wait for the file's tail
        static inline int levelIntervalMs = 100;
    };

    explicit VoiceRecorder(Source source, QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // "aac" or "opus": what start() will encode with; empty when neither works.
    static QString codec();

    // Starts writing to `path`. False with the reason when the source or the
    // chain could not start (nothing is left at `path` then).
    bool start(const QString &path, QString *error = nullptr);
    bool recording() const { return pipeline_ != nullptr && !stopping_; }
    // Milliseconds since start().
    qint64 elapsedMs() const;
    // Ends the recording: finished() follows once the file is complete.
    void stop();
    // Ends it at once and removes the file; finished() does not follow.
    void cancel();

Q_SIGNALS:
    // The input's loudness, 0 (silence) to 1, a few times a second.
    void levelChanged(double level);
    // The file is complete (`ok`) or was given up with `error`.
    void finished(bool ok, const QString &error);

private:
    void _poll();
    void _end(bool ok, const QString &error);
    void _teardown();

    Source source_;
    void *pipeline_ = nullptr;  // GstElement
    QString path_;
    bool stopping_ = false;
    QTimer poll_;
    QTimer finishTimeout_;
    QElapsedTimer clock_;
};

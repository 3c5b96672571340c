#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace media {
class SoundLoop;
}

// The ring tone heard on both sides while a call rings: two short 440 Hz
// beeps, then a pause, looped without a gap. The tone is generated once into
// the temporary folder, so no audio asset ships with the program.
class CallTonePlayer : public QObject {
    Q_OBJECT
public:
    explicit CallTonePlayer(QObject *parent = nullptr);
    ~CallTonePlayer() override;

    // Plays the tone in a loop until stop(). Neither call blocks; playback
    // failures are swallowed (a missing sound must never break a call).
    void start();
    void stop();

    bool isPlaying() const { return playing_; }
    QString wavPath() const { return wavPath_; }

    // The complete WAV file: 44-byte header, 2.65 s of 16 kHz mono PCM.
    static QByteArray _buildWav();
    // The path of the tone file, written on first use and again whenever the
    // file has gone (clearing the cache empties the temporary folder).
    QString _ensureWav();

    static QString fileName() { return QStringLiteral("tovi_dial_tone.wav"); }

private:
    std::unique_ptr<media::SoundLoop> loop_;
    QString wavPath_;
    bool playing_ = false;
    bool silent_ = false;
};

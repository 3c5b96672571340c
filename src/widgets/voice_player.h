#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace media {
class Player;
}

// The player of one voice clip in the chat. With TOVI_AUDIO=test it plays
// muted, so tests make no sound.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    explicit VoicePlayer(QObject *parent = nullptr);
    ~VoicePlayer() override;

    bool playing() const { return playing_; }
    QUrl source() const;
    // The clip's length once the player has read it, else 0.
    qint64 durationMs() const;
    // Pauses while playing; otherwise plays `url` when it is not empty.
    void toggle(const QString &url);
    // Stops (back to the start) while playing; otherwise plays `url` from its start.
    void stopOrPlayFromStart(const QString &url);

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    // The clip could not be played (unreadable, or no sound on this system);
    // once for each attempt.
    void failed();

private:
    void _play(const QString &url, bool fromStart);
    void _setPlaying(bool on);
    void _fail();

    // Null when no sound can play (the media module is missing).
    std::unique_ptr<media::Player> player_;
    bool playing_ = false;
    bool failReported_ = false;
};

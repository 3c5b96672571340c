#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

// The player of one voice clip in the chat. With TOVI_AUDIO=test it plays into
// no sound device, so tests run on machines without one.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    explicit VoicePlayer(QObject *parent = nullptr);
    ~VoicePlayer() override;

    bool playing() const { return playing_; }
    QUrl source() const;
    // Pauses while playing; otherwise plays `url` when it is not empty.
    void toggle(const QString &url);

Q_SIGNALS:
    void playingChanged(bool playing);

private:
    void _setPlaying(bool on);

    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    bool playing_ = false;
};

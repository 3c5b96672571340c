#include "widgets/voice_player.h"

#include "services/app_config.h"

#include <QAudioOutput>
#include <QMediaPlayer>

VoicePlayer::VoicePlayer(QObject *parent) : QObject(parent), player_(new QMediaPlayer(this)) {
    // The media pipeline needs a sink to run at all; in test mode it is muted.
    output_ = new QAudioOutput(this);
    output_->setMuted(AppConfig::instance().audioMode() == QLatin1String("test"));
    player_->setAudioOutput(output_);
    connect(
        player_, &QMediaPlayer::playbackStateChanged, this,
        [this](QMediaPlayer::PlaybackState s) { _setPlaying(s == QMediaPlayer::PlayingState); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) {
            _setPlaying(false);
        }
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] { _setPlaying(false); });
    connect(player_, &QMediaPlayer::positionChanged, this, &VoicePlayer::positionChanged);
}

VoicePlayer::~VoicePlayer() {
    player_->stop();
}

qint64 VoicePlayer::durationMs() const {
    return player_->duration();
}

QUrl VoicePlayer::source() const {
    return player_->source();
}

void VoicePlayer::toggle(const QString &url) {
    if (playing_) {
        player_->pause();
        return;
    }
    if (url.isEmpty()) {
        return;
    }
    const QUrl u(url);
    if (player_->source() != u) {
        player_->setSource(u);
    }
    player_->play();
}

void VoicePlayer::stopOrPlayFromStart(const QString &url) {
    if (playing_) {
        player_->stop();
        return;
    }
    if (url.isEmpty()) {
        return;
    }
    const QUrl u(url);
    if (player_->source() != u) {
        player_->setSource(u);
    }
    player_->setPosition(0);
    player_->play();
}

void VoicePlayer::_setPlaying(bool on) {
    if (playing_ != on) {
        playing_ = on;
        Q_EMIT playingChanged(on);
    }
}

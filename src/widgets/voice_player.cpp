#include "widgets/voice_player.h"

#include "platform/media_playback.h"
#include "services/app_config.h"

VoicePlayer::VoicePlayer(QObject *parent) : QObject(parent) {
    const media::Factory *players = media::factory();
    if (!players) {
        return;
    }
    media::Events events;
    events.playingChanged = [this](bool on) { _setPlaying(on); };
    events.finished = [this](bool) { _setPlaying(false); };
    events.position = [this](qint64 ms) { Q_EMIT positionChanged(ms); };
    player_ = players->audioPlayer(std::move(events));
    // In test mode the clip plays muted.
    player_->setMuted(AppConfig::instance().audioMode() == QLatin1String("test"));
}

VoicePlayer::~VoicePlayer() {
    if (player_) {
        player_->stop();
    }
}

qint64 VoicePlayer::durationMs() const {
    return player_ ? player_->durationMs() : 0;
}

QUrl VoicePlayer::source() const {
    return player_ ? player_->source() : QUrl();
}

void VoicePlayer::toggle(const QString &url) {
    if (!player_) {
        return;
    }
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
    if (!player_) {
        return;
    }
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

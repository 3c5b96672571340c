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
    events.finished = [this](bool failed) {
        _setPlaying(false);
        if (failed) {
            _fail();
        }
    };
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
    if (playing_) {
        player_->pause();
        return;
    }
    _play(url, false);
}

void VoicePlayer::stopOrPlayFromStart(const QString &url) {
    if (playing_) {
        player_->stop();
        return;
    }
    _play(url, true);
}

void VoicePlayer::_play(const QString &url, bool fromStart) {
    if (url.isEmpty()) {
        return;
    }
    failReported_ = false;
    if (!player_) {
        _fail();
        return;
    }
    const QUrl u(url);
    if (player_->source() != u) {
        player_->setSource(u);
    }
    if (fromStart) {
        player_->setPosition(0);
    }
    player_->play();
}

void VoicePlayer::_fail() {
    if (!failReported_) {
        failReported_ = true;
        Q_EMIT failed();
    }
}

void VoicePlayer::_setPlaying(bool on) {
    if (playing_ != on) {
        playing_ = on;
        Q_EMIT playingChanged(on);
    }
}

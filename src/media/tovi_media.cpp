// libtovi_media.so: the program's players (platform/media_playback.h) over
// Qt Multimedia, loaded when a sound or a video first plays.

#include "platform/media_playback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

class QtPlayer final : public media::Player {
public:
    enum class Kind { audio, video, frames };

    QtPlayer(Kind kind, QWidget *parent, media::Events events)
        : events_(std::move(events)), player_(new QMediaPlayer) {
        if (kind != Kind::frames) {
            // The pipeline needs a sink to run at all.
            output_ = new QAudioOutput(player_);
            player_->setAudioOutput(output_);
        }
        if (kind == Kind::video) {
            video_ = new QVideoWidget(parent);
            player_->setVideoOutput(video_);
        }
        if (kind == Kind::frames) {
            auto *sink = new QVideoSink(player_);
            player_->setVideoSink(sink);
            QObject::connect(sink, &QVideoSink::videoFrameChanged, player_,
                             [this](const QVideoFrame &frame) {
                                 if (frame.isValid() && events_.frame) {
                                     events_.frame(frame.toImage());
                                 }
                             });
        }
        QObject::connect(player_, &QMediaPlayer::playbackStateChanged, player_,
                         [this](QMediaPlayer::PlaybackState s) {
                             if (events_.playingChanged) {
                                 events_.playingChanged(s == QMediaPlayer::PlayingState);
                             }
                         });
        QObject::connect(
            player_, &QMediaPlayer::mediaStatusChanged, player_,
            [this](QMediaPlayer::MediaStatus s) {
                if ((s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) &&
                    events_.finished) {
                    events_.finished(s == QMediaPlayer::InvalidMedia);
                }
            });
        QObject::connect(player_, &QMediaPlayer::errorOccurred, player_, [this] {
            if (events_.finished) {
                events_.finished(true);
            }
        });
        QObject::connect(player_, &QMediaPlayer::positionChanged, player_, [this](qint64 ms) {
            if (events_.position) {
                events_.position(ms);
            }
        });
    }

    ~QtPlayer() override {
        events_ = {};
        player_->stop();
        delete player_;  // before the picture it draws into
        delete video_;
    }

    void setSource(const QUrl &url) override { player_->setSource(url); }
    QUrl source() const override { return player_->source(); }
    void play() override { player_->play(); }
    void pause() override { player_->pause(); }
    void stop() override { player_->stop(); }
    void setPosition(qint64 ms) override { player_->setPosition(ms); }
    bool isPlaying() const override {
        return player_->playbackState() == QMediaPlayer::PlayingState;
    }
    qint64 durationMs() const override { return player_->duration(); }
    void setMuted(bool muted) override {
        if (output_) {
            output_->setMuted(muted);
        }
    }
    QWidget *surface() const override { return video_; }

private:
    media::Events events_;
    QMediaPlayer *player_;
    QAudioOutput *output_ = nullptr;
    QVideoWidget *video_ = nullptr;
};

class QtSoundLoop final : public media::SoundLoop {
public:
    QtSoundLoop() {
        // QSoundEffect keeps the decoded PCM in memory and loops it sample-exact.
        effect_.setLoopCount(QSoundEffect::Infinite);
    }
    void play(const QUrl &url) override {
        if (effect_.source() != url) {
            effect_.setSource(url);
        }
        effect_.play();
    }
    void stop() override { effect_.stop(); }
    void setMuted(bool muted) override { effect_.setMuted(muted); }

private:
    QSoundEffect effect_;
};

const media::Factory kFactory{
    [](media::Events events) -> std::unique_ptr<media::Player> {
        return std::make_unique<QtPlayer>(QtPlayer::Kind::audio, nullptr, std::move(events));
    },
    [](QWidget *parent, media::Events events) -> std::unique_ptr<media::Player> {
        return std::make_unique<QtPlayer>(QtPlayer::Kind::video, parent, std::move(events));
    },
    [](media::Events events) -> std::unique_ptr<media::Player> {
        return std::make_unique<QtPlayer>(QtPlayer::Kind::frames, nullptr, std::move(events));
    },
    []() -> std::unique_ptr<media::SoundLoop> { return std::make_unique<QtSoundLoop>(); },
};

}  // namespace

extern "C" Q_DECL_EXPORT const media::Factory *tovi_media_factory() {
    return &kFactory;
}

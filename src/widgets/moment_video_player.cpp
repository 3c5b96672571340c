#include "widgets/moment_video_player.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

MomentVideoPlayer::MomentVideoPlayer(QWidget *parent)
    : QWidget(parent)
    , player_(new QMediaPlayer(this))
    , audio_(new QAudioOutput(this))
    , video_(new QVideoWidget(this)) {
    setObjectName(QStringLiteral("momentVideoPlayer"));
    setAccessibleName(QStringLiteral("视频播放，点击暂停或继续，Esc 停止"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(video_);
    video_->setAttribute(Qt::WA_TransparentForMouseEvents);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) {
            stop();
        }
    });
    hide();
}

MomentVideoPlayer::~MomentVideoPlayer() = default;

void MomentVideoPlayer::play(const QString &url) {
    url_ = url;
    player_->setSource(QUrl(url));
    show();
    raise();
    setFocus();
    player_->play();
}

void MomentVideoPlayer::stop() {
    if (url_.isEmpty()) {
        return;
    }
    player_->stop();
    player_->setSource(QUrl());
    url_.clear();
    hide();
    Q_EMIT stopped();
}

bool MomentVideoPlayer::isPlaying() const {
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

void MomentVideoPlayer::mouseReleaseEvent(QMouseEvent *event) {
    if (isPlaying()) {
        player_->pause();
    } else {
        player_->play();
    }
    event->accept();
}

void MomentVideoPlayer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_V) {
        stop();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        mouseReleaseEvent(nullptr);
        return;
    }
    QWidget::keyPressEvent(event);
}

MomentPosterGrabber::MomentPosterGrabber(QObject *parent) : QObject(parent) {}

MomentPosterGrabber::~MomentPosterGrabber() = default;

void MomentPosterGrabber::request(const QString &url) {
    if (url.isEmpty() || waiting_.contains(url) || failed_.contains(url)) {
        return;
    }
    waiting_.insert(url);
    queue_.append(url);
    if (current_.isEmpty()) {
        _next();
    }
}

void MomentPosterGrabber::_next() {
    if (queue_.isEmpty()) {
        current_.clear();
        return;
    }
    current_ = queue_.takeFirst();
    if (!player_) {
        player_ = new QMediaPlayer(this);
        sink_ = new QVideoSink(this);
        player_->setVideoSink(sink_);
        connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (!current_.isEmpty() && frame.isValid()) {
                _finish(frame.toImage());
            }
        });
        connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus s) {
                    if (s == QMediaPlayer::InvalidMedia && !current_.isEmpty()) {
                        _finish({});
                    }
                });
        connect(player_, &QMediaPlayer::errorOccurred, this, [this] {
            if (!current_.isEmpty()) {
                _finish({});
            }
        });
    }
    const int token = ++token_;
    QTimer::singleShot(kTimeoutMs, this, [this, token] {
        if (token == token_ && !current_.isEmpty()) {
            _finish({});
        }
    });
    player_->setSource(QUrl(current_));
    player_->play();
}

void MomentPosterGrabber::_finish(const QImage &poster) {
    const QString url = std::exchange(current_, QString());
    waiting_.remove(url);
    if (poster.isNull()) {
        failed_.insert(url);
    }
    ++token_;
    player_->stop();
    // Let the player settle before the next source.
    QTimer::singleShot(0, this, [this] {
        if (current_.isEmpty()) {
            _next();
        }
    });
    Q_EMIT posterReady(url, poster);
}

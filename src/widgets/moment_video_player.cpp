#include "widgets/moment_video_player.h"

#include "platform/media_playback.h"
#include "widgets/notice.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCannotPlay = QStringLiteral("视频无法播放");

}  // namespace

MomentVideoPlayer::MomentVideoPlayer(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("momentVideoPlayer"));
    setAccessibleName(QStringLiteral("视频播放，点击暂停或继续，Esc 停止"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

MomentVideoPlayer::~MomentVideoPlayer() = default;

void MomentVideoPlayer::play(const QString &url) {
    if (!player_) {
        const media::Factory *players = media::factory();
        if (!players) {
            Notice::show(this, kCannotPlay);
            return;
        }
        media::Events events;
        // The end, or a video that cannot play, closes the player.
        events.finished = [this](bool failed) {
            if (failed && !url_.isEmpty()) {
                Notice::show(this, kCannotPlay);
            }
            stop();
        };
        player_ = players->videoPlayer(this, std::move(events));
        QWidget *picture = player_->surface();
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(picture);
    }
    url_ = url;
    player_->setSource(QUrl(url));
    show();
    raise();
    setFocus();
    player_->play();
}

void MomentVideoPlayer::stop() {
    if (url_.isEmpty() || !player_) {
        return;
    }
    player_->stop();
    player_->setSource(QUrl());
    url_.clear();
    hide();
    Q_EMIT stopped();
}

bool MomentVideoPlayer::isPlaying() const {
    return player_ && player_->isPlaying();
}

void MomentVideoPlayer::mouseReleaseEvent(QMouseEvent *event) {
    if (!player_) {
        return;
    }
    if (isPlaying()) {
        player_->pause();
    } else {
        player_->play();
    }
    if (event) {
        event->accept();
    }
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
        const media::Factory *players = media::factory();
        if (!players) {
            _finish({});
            return;
        }
        media::Events events;
        events.frame = [this](const QImage &frame) {
            if (!current_.isEmpty()) {
                _finish(frame);
            }
        };
        events.finished = [this](bool failed) {
            if (failed && !current_.isEmpty()) {
                _finish({});
            }
        };
        player_ = players->frameGrabber(std::move(events));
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
    if (player_) {
        player_->stop();
    }
    // Let the player settle before the next source.
    QTimer::singleShot(0, this, [this] {
        if (current_.isEmpty()) {
            _next();
        }
    });
    Q_EMIT posterReady(url, poster);
}

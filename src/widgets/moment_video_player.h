#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace media {
class Player;
}

// The one video of the feed that plays, laid over its card: a click pauses
// or resumes it, the end or Escape stops it.
class MomentVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit MomentVideoPlayer(QWidget *parent = nullptr);
    ~MomentVideoPlayer() override;

    void play(const QString &url);
    void stop();
    QString url() const { return url_; }
    bool isPlaying() const;

Q_SIGNALS:
    void stopped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Null when no video can play (the media module is missing).
    std::unique_ptr<media::Player> player_;
    QString url_;
};

// First frames of videos, taken one at a time with a muted player that never
// shows. A request while one is waiting, or for a video whose frame could not
// be taken, is ignored; a frame that was let go may be asked for again.
class MomentPosterGrabber : public QObject {
    Q_OBJECT
public:
    // A poster that takes longer than this is given up.
    static constexpr int kTimeoutMs = 8000;

    explicit MomentPosterGrabber(QObject *parent = nullptr);
    ~MomentPosterGrabber() override;

    void request(const QString &url);

Q_SIGNALS:
    void posterReady(const QString &url, const QImage &poster);

private:
    void _next();
    void _finish(const QImage &poster);

    QStringList queue_;
    QSet<QString> waiting_;
    QSet<QString> failed_;
    QString current_;
    std::unique_ptr<media::Player> player_;
    int token_ = 0;
};

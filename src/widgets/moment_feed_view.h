#pragma once

#include <QListView>
#include <QPointer>

class MomentCardLayout;
class MomentFeedDelegate;
class MomentFeedModel;
class MomentVideoPlayer;
class MomentPosterGrabber;

// The painted feed: one row per moment (MomentFeedModel, MomentFeedDelegate),
// scrolled by pixel. Clicks on a card's parts and keys on the current card
// become requests; a video plays in place over its card; the pictures of
// cards more than two screens away are let go.
//
// Keys on the current card: Space likes or unlikes, Enter opens the
// comments, Delete deletes one's own post, P shows the pictures, V plays or
// stops the video.
class MomentFeedView : public QListView {
    Q_OBJECT
public:
    explicit MomentFeedView(QWidget *parent = nullptr);
    ~MomentFeedView() override;

    void setFeedModel(MomentFeedModel *model);
    MomentFeedModel *feedModel() const;
    MomentFeedDelegate *feedDelegate() const { return delegate_; }
    MomentVideoPlayer *videoPlayer() const { return player_; }

    // The parts of a row in view coordinates (tests, accessibility).
    QRect likeRect(int row) const;
    QRect commentRect(int row) const;
    QRect removeRect(int row) const;
    QRect pictureRect(int row, int picture) const;
    QRect videoRect(int row) const;
    // Rows whose pictures are kept: the ones on screen and two screens around.
    void releaseFarPictures();
    void playVideo(int row);
    void stopVideo();

Q_SIGNALS:
    void likeRequested(const QString &momentId);
    void commentRequested(const QString &momentId);
    void deleteRequested(const QString &momentId);
    void picturesRequested(const QStringList &urls, int index);
    void linkActivated(const QString &url);
    // Scrolled close to the end.
    void nearEnd();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    const MomentCardLayout *_layout(int row) const;
    QString _idOf(int row) const;
    void _activate(const QModelIndex &index, const QPoint &local);
    void _placePlayer();

    QPointer<MomentFeedModel> model_;
    MomentFeedDelegate *delegate_;
    MomentVideoPlayer *player_ = nullptr;
    MomentPosterGrabber *posters_ = nullptr;
    QString playingId_;
};

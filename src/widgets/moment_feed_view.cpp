#include "widgets/moment_feed_view.h"

#include "state/moments_feed_state.h"
#include "theme/moments_theme.h"
#include "widgets/moment_card_layout.h"
#include "widgets/moment_feed_delegate.h"
#include "widgets/moment_feed_model.h"
#include "widgets/moment_video_player.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace M = MomentsTheme;
using Part = MomentCardLayout::Part;

MomentFeedView::MomentFeedView(QWidget *parent)
    : QListView(parent), delegate_(new MomentFeedDelegate(this)) {
    setObjectName(QStringLiteral("momentFeed"));
    setAccessibleName(QStringLiteral("朋友圈动态列表"));
    setAccessibleDescription(
        QStringLiteral("上下键选择动态，空格点赞，回车评论，P 查看图片，V 播放视频，Delete 删除"));
    setItemDelegate(delegate_);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(false);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAttribute(Qt::WA_Hover);

    posters_ = new MomentPosterGrabber(this);
    connect(delegate_, &MomentFeedDelegate::posterWanted, posters_, &MomentPosterGrabber::request,
            Qt::QueuedConnection);
    connect(posters_, &MomentPosterGrabber::posterReady, delegate_, &MomentFeedDelegate::setPoster);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value > verticalScrollBar()->maximum() - M::nearEndPx) {
            Q_EMIT nearEnd();
        }
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // A first page shorter than the screen cannot be scrolled to its end.
        if (max <= M::nearEndPx && model_ && model_->rowCount() > 0) {
            Q_EMIT nearEnd();
        }
    });
}

MomentFeedView::~MomentFeedView() = default;

MomentFeedModel *MomentFeedView::feedModel() const {
    return model_;
}

void MomentFeedView::setFeedModel(MomentFeedModel *model) {
    model_ = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        stopVideo();
        delegate_->keepPicturesOf(0, -1);
    });
}

const MomentCardLayout *MomentFeedView::_layout(int row) const {
    if (!model_ || row < 0 || row >= model_->rowCount()) {
        return nullptr;
    }
    return delegate_->layoutFor(model_->index(row));
}

QString MomentFeedView::_idOf(int row) const {
    return model_ ? model_->index(row).data(MomentFeedModel::IdRole).toString() : QString();
}

namespace {
QRect inRow(const QRect &part, const QRect &row) {
    return part.isEmpty() ? QRect() : part.translated(row.topLeft());
}
}  // namespace

QRect MomentFeedView::likeRect(int row) const {
    const MomentCardLayout *l = _layout(row);
    return l ? inRow(l->likeRect(), visualRect(model_->index(row))) : QRect();
}

QRect MomentFeedView::commentRect(int row) const {
    const MomentCardLayout *l = _layout(row);
    return l ? inRow(l->commentRect(), visualRect(model_->index(row))) : QRect();
}

QRect MomentFeedView::removeRect(int row) const {
    const MomentCardLayout *l = _layout(row);
    return l ? inRow(l->removeRect(), visualRect(model_->index(row))) : QRect();
}

QRect MomentFeedView::pictureRect(int row, int picture) const {
    const MomentCardLayout *l = _layout(row);
    if (!l || picture < 0 || picture >= l->pictureRects().size()) {
        return {};
    }
    return inRow(l->pictureRects()[picture], visualRect(model_->index(row)));
}

QRect MomentFeedView::videoRect(int row) const {
    const MomentCardLayout *l = _layout(row);
    return l ? inRow(l->videoRect(), visualRect(model_->index(row))) : QRect();
}

void MomentFeedView::_activate(const QModelIndex &index, const QPoint &local) {
    const MomentCardLayout *l = _layout(index.row());
    if (!l) {
        return;
    }
    const MomentCardLayout::Hit hit = l->hitTest(local);
    const QString id = _idOf(index.row());
    switch (hit.part) {
        case Part::like:
            Q_EMIT likeRequested(id);
            break;
        case Part::comment:
        case Part::comments:
            Q_EMIT commentRequested(id);
            break;
        case Part::remove:
            Q_EMIT deleteRequested(id);
            break;
        case Part::picture:
            Q_EMIT picturesRequested(l->pictures(), hit.index);
            break;
        case Part::video:
            playVideo(index.row());
            break;
        case Part::link:
            Q_EMIT linkActivated(hit.link);
            break;
        case Part::author:
        case Part::none:
            break;
    }
}

void MomentFeedView::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        setCurrentIndex(index);
        _activate(index, event->position().toPoint() - visualRect(index).topLeft());
    }
}

void MomentFeedView::mouseMoveEvent(QMouseEvent *event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const MomentCardLayout *l = index.isValid() ? _layout(index.row()) : nullptr;
    const Part part =
        l ? l->hitTest(event->position().toPoint() - visualRect(index).topLeft()).part : Part::none;
    viewport()->setCursor(part == Part::none || part == Part::author ? Qt::ArrowCursor
                                                                     : Qt::PointingHandCursor);
}

bool MomentFeedView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const MomentCardLayout *l = index.isValid() ? _layout(index.row()) : nullptr;
        QString tip;
        if (l) {
            switch (l->hitTest(help->pos() - visualRect(index).topLeft()).part) {
                case Part::like:
                    tip = l->liked() ? QStringLiteral("取消赞") : QStringLiteral("赞");
                    break;
                case Part::comment:
                case Part::comments:
                    tip = QStringLiteral("评论");
                    break;
                case Part::remove:
                    tip = QStringLiteral("删除这条动态");
                    break;
                case Part::picture:
                    tip = QStringLiteral("查看图片");
                    break;
                case Part::video:
                    tip = QStringLiteral("播放视频");
                    break;
                case Part::link:
                    tip = QStringLiteral("打开链接");
                    break;
                case Part::author:
                case Part::none:
                    break;
            }
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

void MomentFeedView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    const MomentCardLayout *l = current.isValid() ? _layout(current.row()) : nullptr;
    if (l) {
        const QString id = _idOf(current.row());
        switch (event->key()) {
            case Qt::Key_Space:
                Q_EMIT likeRequested(id);
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Q_EMIT commentRequested(id);
                return;
            case Qt::Key_Delete:
                if (!l->removeRect().isEmpty()) {
                    Q_EMIT deleteRequested(id);
                }
                return;
            case Qt::Key_P:
                if (!l->pictures().isEmpty()) {
                    Q_EMIT picturesRequested(l->pictures(), 0);
                }
                return;
            case Qt::Key_V:
                if (!l->video().isEmpty()) {
                    playVideo(current.row());
                }
                return;
            default:
                break;
        }
    }
    if (!current.isValid() && model_ && model_->rowCount() > 0 &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        setCurrentIndex(model_->index(0));
        return;
    }
    QListView::keyPressEvent(event);
}

void MomentFeedView::playVideo(int row) {
    const MomentCardLayout *l = _layout(row);
    if (!l || l->video().isEmpty()) {
        return;
    }
    const QString id = _idOf(row);
    if (id == playingId_) {
        stopVideo();
        return;
    }
    if (!player_) {
        // Made on first use: an audio output is not opened for a feed never played.
        player_ = new MomentVideoPlayer(viewport());
        connect(player_, &MomentVideoPlayer::stopped, this, [this] {
            playingId_.clear();
            setFocus();
        });
    }
    playingId_ = id;
    _placePlayer();
    player_->play(l->video());
}

void MomentFeedView::stopVideo() {
    if (player_) {
        player_->stop();
    }
    playingId_.clear();
}

void MomentFeedView::_placePlayer() {
    if (playingId_.isEmpty() || !model_) {
        return;
    }
    const int row = model_->state() ? model_->state()->indexOf(playingId_) : -1;
    const QRect r = row >= 0 ? videoRect(row) : QRect();
    // Off screen: it stops, as a far-off card lets its media go.
    if (r.isEmpty() || !viewport()->rect().intersects(r)) {
        stopVideo();
        return;
    }
    if (player_) {
        player_->setGeometry(r);
    }
}

void MomentFeedView::releaseFarPictures() {
    if (!model_ || model_->rowCount() == 0) {
        return;
    }
    const int h = viewport()->height();
    const int n = model_->rowCount();
    const QModelIndex top = indexAt(QPoint(1, 0));
    int first = top.isValid() ? top.row() : 0;
    int last = first;
    while (first > 0 && visualRect(model_->index(first - 1)).bottom() > -2 * h) {
        --first;
    }
    while (last + 1 < n && visualRect(model_->index(last + 1)).top() < 3 * h) {
        ++last;
    }
    delegate_->keepPicturesOf(first, last);
}

void MomentFeedView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    _placePlayer();
    releaseFarPictures();
}

void MomentFeedView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    _placePlayer();
}

void MomentFeedView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A card that changed may have changed its height.
    scheduleDelayedItemsLayout();
    _placePlayer();
}

void MomentFeedView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
    for (int row = start; row <= end; ++row) {
        if (_idOf(row) == playingId_) {
            stopVideo();
        }
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

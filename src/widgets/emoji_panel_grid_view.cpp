#include "widgets/emoji_panel_grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

EmojiPanelTimings &EmojiPanelGridView::timings() {
    static EmojiPanelTimings t;
    return t;
}

EmojiPanelGridView::EmojiPanelGridView(int columns, bool fitHeight, QWidget *parent)
    : QListView(parent)
    , minColumns_(qMax(1, columns))
    , columns_(minColumns_)
    , fitHeight_(fitHeight) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (fitHeight_) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));

    longPress_.setSingleShot(true);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_.isValid()) {
            longPressed_ = true;
            Q_EMIT removeRequested(pressed_);
        }
    });
}

void EmojiPanelGridView::relayout() {
    const int width = viewport()->width();
    if (width <= 0) {
        return;
    }
    if (preferredSide_ > 0) {
        columns_ = qMax(minColumns_, width / preferredSide_);
    }
    const int side = qMax(1, width / columns_);
    if (side != cell_) {
        cell_ = side;
        setGridSize(QSize(side, side));
    }
    if (fitHeight_ && model()) {
        const int rows = (model()->rowCount() + columns_ - 1) / columns_;
        setFixedHeight(rows * cell_ + 2 * frameWidth());
    }
}

void EmojiPanelGridView::setPreferredCellSide(int side) {
    preferredSide_ = qMax(0, side);
    relayout();
}

void EmojiPanelGridView::resizeEvent(QResizeEvent *event) {
    relayout();
    QListView::resizeEvent(event);
}

// The viewport also changes size without the view doing so (margins, a
// scroll bar coming or going).
bool EmojiPanelGridView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Resize) {
        relayout();
    }
    return QListView::viewportEvent(event);
}

void EmojiPanelGridView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    relayout();
}

void EmojiPanelGridView::reset() {
    QListView::reset();
    relayout();
}

void EmojiPanelGridView::enterAt(int column, bool fromAbove) {
    if (!model() || model()->rowCount() == 0) {
        return;
    }
    const int count = model()->rowCount();
    int row = column;
    if (!fromAbove) {
        const int lastRowStart = (count - 1) / columns_ * columns_;
        row = lastRowStart + column;
    }
    row = qBound(0, row, count - 1);
    setFocus(Qt::OtherFocusReason);
    setCurrentIndex(model()->index(row, 0));
}

void EmojiPanelGridView::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (current.isValid()) {
                Q_EMIT chosen(current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (current.isValid()) {
                Q_EMIT removeRequested(current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Up:
            if (current.isValid() && current.row() < columns_) {
                Q_EMIT leftTop(current.row() % columns_);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Down:
            if (current.isValid() && model() &&
                current.row() / columns_ == (model()->rowCount() - 1) / columns_) {
                Q_EMIT leftBottom(current.row() % columns_);
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void EmojiPanelGridView::mousePressEvent(QMouseEvent *event) {
    QListView::mousePressEvent(event);
    longPressed_ = false;
    pressed_ = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton) {
        pressed_ = indexAt(event->position().toPoint());
        if (pressed_.isValid()) {
            longPress_.start(timings().longPressMs);
        }
    }
}

void EmojiPanelGridView::mouseMoveEvent(QMouseEvent *event) {
    if (longPress_.isActive() && indexAt(event->position().toPoint()) != pressed_) {
        longPress_.stop();
        pressed_ = QPersistentModelIndex();
    }
    QListView::mouseMoveEvent(event);
}

void EmojiPanelGridView::mouseReleaseEvent(QMouseEvent *event) {
    QListView::mouseReleaseEvent(event);
    longPress_.stop();
    if (event->button() != Qt::LeftButton || longPressed_) {
        longPressed_ = false;
        return;
    }
    const QModelIndex released = indexAt(event->position().toPoint());
    if (released.isValid() && released == pressed_) {
        Q_EMIT chosen(released);
    }
    pressed_ = QPersistentModelIndex();
}

void EmojiPanelGridView::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (index.isValid()) {
        Q_EMIT removeRequested(index);
        event->accept();
    }
}

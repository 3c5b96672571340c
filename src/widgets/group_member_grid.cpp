#include "widgets/group_member_grid.h"

#include "theme/group_theme.h"
#include "widgets/group_member_delegate.h"
#include "widgets/group_member_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace G = GroupTheme;

GroupMemberGrid::GroupMemberGrid(QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("groupMemberGrid"));
    setAccessibleName(QStringLiteral("群成员"));
    model_ = new GroupMemberModel(this);
    delegate_ = new GroupMemberDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setGridSize(QSize(G::chipWidth + G::chipSpacing, G::chipHeight + G::chipSpacing));
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(model_, &QAbstractItemModel::modelReset, this, &GroupMemberGrid::_fit);
}

int GroupMemberGrid::heightFor(int width) const {
    const int cellW = gridSize().width();
    const int cols = qMax(1, width / cellW);
    const int n = model_->rowCount();
    const int rows = (n + cols - 1) / cols;
    return rows * gridSize().height() + 2 * frameWidth();
}

void GroupMemberGrid::_fit() {
    setFixedHeight(qMax(gridSize().height(), heightFor(viewport()->width())));
}

void GroupMemberGrid::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    _fit();
}

void GroupMemberGrid::mousePressEvent(QMouseEvent *event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    const MemberChip *chip = model_->chipAt(idx.row());
    pressedKick_ = false;
    if (chip && event->button() == Qt::LeftButton && chip->kickable &&
        GroupMemberDelegate::kickRect(visualRect(idx)).contains(event->position().toPoint())) {
        pressedKick_ = true;
        setCurrentIndex(idx);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void GroupMemberGrid::mouseReleaseEvent(QMouseEvent *event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    const MemberChip *chip = model_->chipAt(idx.row());
    if (event->button() == Qt::LeftButton && chip) {
        if (pressedKick_ && chip->kickable &&
            GroupMemberDelegate::kickRect(visualRect(idx)).contains(event->position().toPoint())) {
            pressedKick_ = false;
            Q_EMIT kickRequested(chip->id);
            event->accept();
            return;
        }
        if (chip->isAdd) {
            Q_EMIT addRequested();
        } else if (chip->isRemove) {
            Q_EMIT removeTileClicked();
        } else if (!pressedKick_) {
            Q_EMIT memberClicked(chip->id);
        }
    }
    pressedKick_ = false;
    QListView::mouseReleaseEvent(event);
}

void GroupMemberGrid::_activate(const QModelIndex &index) {
    const MemberChip *chip = model_->chipAt(index.row());
    if (chip && chip->isAdd) {
        Q_EMIT addRequested();
    } else if (chip && chip->isRemove) {
        Q_EMIT removeTileClicked();
    } else if (chip && chip->hasMenu) {
        const QRect r = visualRect(index);
        Q_EMIT menuRequested(chip->id, viewport()->mapToGlobal(r.bottomLeft()));
    } else if (chip) {
        Q_EMIT memberClicked(chip->id);
    }
}

void GroupMemberGrid::keyPressEvent(QKeyEvent *event) {
    const QModelIndex idx = currentIndex();
    const MemberChip *chip = model_->chipAt(idx.row());
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            _activate(idx);
            event->accept();
            return;
        case Qt::Key_Delete:
            if (chip && chip->kickable) {
                Q_EMIT kickRequested(chip->id);
            }
            event->accept();
            return;
        default:
            QListView::keyPressEvent(event);
    }
}

void GroupMemberGrid::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex idx =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    const MemberChip *chip = model_->chipAt(idx.row());
    if (chip && !chip->isAdd && !chip->isRemove && chip->hasMenu) {
        // The menu opens just below the chip.
        Q_EMIT menuRequested(chip->id, viewport()->mapToGlobal(visualRect(idx).bottomLeft()));
    }
    event->accept();
}

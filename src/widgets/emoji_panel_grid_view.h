#pragma once

#include <QListView>
#include <QTimer>

// Intervals of the panel; tests shorten them.
struct EmojiPanelTimings {
    int longPressMs = 500;  // holding a sticker asks to remove it
    int ringFrameMs = 40;   // the upload ring's animation step
};

// A grid of square cells, `columns` to a row, the cell side following the
// width. With `fitHeight` the view is as tall as its rows and leaves the
// scrolling to the page around it. Left click, Enter, Return and Space
// choose a cell; a long press, the context menu key or right click and
// Delete ask to remove it. Up from the first row and Down from the last one
// leave the grid with the column, so that stacked grids read as one.
class EmojiPanelGridView : public QListView {
    Q_OBJECT
public:
    EmojiPanelGridView(int columns, bool fitHeight, QWidget *parent = nullptr);

    int columns() const { return columns_; }
    // With a preferred side, a wider grid gets more columns (never fewer
    // than the given ones) instead of larger cells.
    void setPreferredCellSide(int side);
    int cellSide() const { return cell_; }
    // Sets the current cell by column in the first or last row.
    void enterAt(int column, bool fromAbove);
    // Room around the cells (the page's padding, space for overlaid keys).
    void setPageMargins(const QMargins &margins) { setViewportMargins(margins); }

    static EmojiPanelTimings &timings();

Q_SIGNALS:
    void chosen(const QModelIndex &index);
    void removeRequested(const QModelIndex &index);
    void leftTop(int column);
    void leftBottom(int column);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    void relayout();

    int minColumns_;
    int columns_;
    int preferredSide_ = 0;
    bool fitHeight_;
    int cell_ = 0;
    QTimer longPress_;
    QPersistentModelIndex pressed_;
    bool longPressed_ = false;
};

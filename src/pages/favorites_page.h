#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

class FavoritesPageModel;
class QListView;
class QStackedWidget;
class Router;

// "我的收藏": the user's favourites, one row each. Dragging a row towards
// the start reveals a red delete area and asks before deleting; the Delete
// key asks the same for the current row.
class FavoritesPage : public QWidget {
    Q_OBJECT
public:
    explicit FavoritesPage(Router *router, QWidget *parent = nullptr);

    FavoritesPageModel *model() const { return model_; }
    QListView *view() const { return view_; }
    bool showsSpinner() const;
    bool showsEmpty() const;
    // Asks for confirmation, then deletes the favourite of this row.
    QCoro::Task<> askDelete(int row);

    // How far a row is dragged (px) before letting go asks to delete it.
    static constexpr int kSwipeThreshold = 64;
    static constexpr int kSwipeMax = 80;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _load();
    void _showState();

    Router *router_;
    FavoritesPageModel *model_ = nullptr;
    QListView *view_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *empty_ = nullptr;
    bool loading_ = true;
    // Swipe state: the row being dragged and how far.
    int swipeRow_ = -1;
    int swipeStartX_ = 0;
    int swipeOffset_ = 0;
    friend class FavoritesDelegate;
};

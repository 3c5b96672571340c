#pragma once

#include <QWidget>

class MomentFeedModel;
class MomentFeedView;
class MomentsFeedState;
class QLabel;
class QPushButton;
class QStackedWidget;

// The body of every moments screen over one MomentsFeedState: a "有新动态"
// bar when friends posted meanwhile, a ring while the first page loads, an
// empty state, a failed first load with its reason and a retry, or the
// painted feed with a ring while more loads. Likes,
// comments (in their dialog), deleting one's own posts (confirmed), pictures
// (in the viewer, left and right through the post's) and links are handled
// here; scrolling near the end loads the next page.
class MomentFeedPane : public QWidget {
    Q_OBJECT
public:
    explicit MomentFeedPane(MomentsFeedState *state, QWidget *parent = nullptr);

    MomentsFeedState *state() const { return state_; }
    MomentFeedView *feed() const { return view_; }
    QPushButton *newPostsBar() const { return newBar_; }
    // "loading", "empty", "error" or "feed".
    QString shownPage() const;
    // The line under the last card, once scrolled near it: "加载中..." or
    // "— 没有更多 —" (phone).
    void setShowsEndLine(bool shows);
    QLabel *endLine() const { return endLine_; }
    void setEmptyText(const QString &text);

    void reload();
    void openComments(const QString &momentId);
    void confirmDelete(const QString &momentId);

Q_SIGNALS:
    void publishRequested();

private:
    void _sync();
    void _syncEndLine();

    MomentsFeedState *state_;
    MomentFeedModel *model_;
    MomentFeedView *view_;
    QStackedWidget *pages_;
    QWidget *loadingPage_;
    QWidget *emptyPage_;
    QLabel *emptyText_ = nullptr;
    QWidget *errorPage_;
    QLabel *errorReason_ = nullptr;
    QWidget *feedPage_;
    QWidget *loadingMore_;
    QLabel *endLine_;
    QPushButton *newBar_;
    bool showsEndLine_ = false;
};

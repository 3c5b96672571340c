#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

class MomentCoverHeader;
class MomentFeedPane;
class MomentsFeedState;
class MomentsTitleBar;
class Router;

// "/moments/user/:uid": one user's moments under their cover picture. On
// one's own page the cover can be changed and the composer opened.
class MyMomentsPage : public QWidget {
    Q_OBJECT
public:
    MyMomentsPage(Router *router, QString userId, QWidget *parent = nullptr);

    bool isMine() const { return mine_; }
    MomentsFeedState *state() const { return state_; }
    MomentFeedPane *pane() const { return pane_; }
    MomentCoverHeader *cover() const { return cover_; }

    QCoro::Task<> load();
    // Uploads the picture at `path` and makes it the cover.
    QCoro::Task<> changeCover(QString path);
    void compose();

    // Replaces the picture picker (tests).
    std::function<QString()> pickCoverForTests;

private:
    void _pickCover();

    Router *router_;
    QString userId_;
    bool mine_;
    MomentsFeedState *state_;
    MomentsTitleBar *bar_;
    MomentCoverHeader *cover_;
    MomentFeedPane *pane_;
};

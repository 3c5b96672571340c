#pragma once

#include <QWidget>

class MomentFeedPane;
class MomentsFeedState;
class MomentsTitleBar;
class Router;
class SocialBadgesState;

// "/moments/feed": the friends' moments full-window, with a camera button
// that opens the composer; opening it clears the rail's new-moments dot.
class MomentsFeedPage : public QWidget {
    Q_OBJECT
public:
    MomentsFeedPage(Router *router, SocialBadgesState *badges, QWidget *parent = nullptr);

    MomentsFeedState *state() const { return state_; }
    MomentFeedPane *pane() const { return pane_; }

    void compose();

private:
    Router *router_;
    MomentsFeedState *state_;
    MomentFeedPane *pane_;
};

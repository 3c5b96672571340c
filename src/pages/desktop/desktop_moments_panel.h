#pragma once

#include <QWidget>

class MomentFeedPane;
class MomentsFeedState;
class QToolButton;

// The moments column of the desktop shell: a header with "发布动态" and
// "刷新" over the feed. It reads the feed afresh each time it is shown.
class DesktopMomentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMomentsPanel(QWidget *parent = nullptr);

    MomentsFeedState *state() const { return state_; }
    MomentFeedPane *pane() const { return pane_; }
    QToolButton *publishButton() const { return publish_; }
    QToolButton *refreshButton() const { return refresh_; }

    void reload();
    void openPublishDialog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    MomentsFeedState *state_;
    MomentFeedPane *pane_;
    QToolButton *publish_;
    QToolButton *refresh_;
};

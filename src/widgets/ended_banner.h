#pragma once

#include <QLabel>
#include <QTimer>
#include <functional>

// How long the outcome of a call stays on screen; tests shorten it.
struct EndedBannerTimings {
    int visibleMs = 3000;
};

// The outcome of the call that just ended ("对方未接听", "通话结束 · 01:05" …),
// a dark translucent strip at the top of the window. It calls `onDone` once,
// when its time is up, and hides.
class EndedBanner : public QLabel {
    Q_OBJECT
public:
    EndedBanner(const QString &text, std::function<void()> onDone, QWidget *parent = nullptr);

    static EndedBannerTimings &timings();
    bool done() const { return done_; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> onDone_;
    QTimer timer_;
    bool started_ = false;
    bool done_ = false;
};

#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// Durations of notices, in milliseconds; tests shorten them.
struct NoticeTimings {
    int desktopMs = 2000;
    int phoneMs = 4000;
    int notOfferedMs = 1000;  // "… 功能开发中"
};

// A short message at the bottom of a window that goes away by itself. One
// notice per window: a new one replaces the one showing.
class Notice : public QLabel {
    Q_OBJECT
public:
    // Shows `text` over the window of `anyWidgetInWindow` for `ms`
    // (the desktop duration when negative). Returns the notice, which deletes
    // itself when its time is up.
    static Notice *show(QWidget *anyWidgetInWindow, const QString &text, int ms = -1);
    // The notice showing in that window, if any.
    static Notice *current(QWidget *anyWidgetInWindow);

    static NoticeTimings &timings();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Notice(QWidget *window, const QString &text, int ms);
    void place();

    QTimer timer_;
};

#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Reports, once, that the window has painted its next frame (or that
// `latestMs` have passed without one, e.g. while the window is hidden), so
// that work which can wait does not hold the frame back.
class FirstFrameWatch : public QObject {
    Q_OBJECT
public:
    FirstFrameWatch(QWidget *window, int latestMs, QObject *parent);

Q_SIGNALS:
    void seen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _report();

    QPointer<QWidget> window_;
    bool done_ = false;
};

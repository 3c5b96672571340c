#include "platform/gui/first_frame_watch.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FirstFrameWatch::FirstFrameWatch(QWidget *window, int latestMs, QObject *parent)
    : QObject(parent), window_(window) {
    qApp->installEventFilter(this);
    QTimer::singleShot(latestMs, this, &FirstFrameWatch::_report);
}

bool FirstFrameWatch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == window_) {
        qApp->removeEventFilter(this);
        // After this paint and the flush to the display that follows it.
        QTimer::singleShot(0, this, &FirstFrameWatch::_report);
    }
    return false;
}

void FirstFrameWatch::_report() {
    if (done_) {
        return;
    }
    done_ = true;
    qApp->removeEventFilter(this);
    Q_EMIT seen();
    deleteLater();
}

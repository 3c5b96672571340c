#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small spinning ring shown in place of a button's text while it waits.
// It animates only while visible.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr, QColor color = Qt::white);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

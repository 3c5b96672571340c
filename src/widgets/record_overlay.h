#pragma once

#include <QVariantAnimation>
#include <QWidget>

// What shows over the phone chat while the hold-to-talk bar is held: a dark
// box (red-tinted in the cancel zone) with a pulsing microphone (a bin in the
// cancel zone), the time held as "00:07" (hidden in the cancel zone), and
// "上滑取消" or "松开 取消". It lets every touch through to what is under it.
class RecordOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomOffset = 80;
    static constexpr int kPulseMs = 700;
    static constexpr int kSide = 150;

    explicit RecordOverlay(QWidget *parent);

    void setState(int seconds, bool cancelZone);
    // Shown or hidden, centred kBottomOffset above the parent's bottom edge.
    void showOver(bool on);
    QString timeText() const;
    QString hint() const;
    bool cancelZone() const { return cancelZone_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _place();

    int seconds_ = 0;
    bool cancelZone_ = false;
    QVariantAnimation pulse_;
};

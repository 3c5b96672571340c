#pragma once

#include <QPushButton>

class ProgressRing;

// A primary button that shows a small progress ring instead of its text
// while its action is in flight (and is disabled meanwhile).
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString &text, QWidget *parent = nullptr);

    void setBusy(bool busy);
    // An ordinary rounded button of `height`, to sit beside others in a
    // dialog or a bar, instead of the full-width pill.
    void setCompact(int height);
    bool isBusy() const { return busy_; }
    // The label, also while the ring replaces it.
    QString label() const { return label_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString label_;
    ProgressRing *ring_;
    bool busy_ = false;
};

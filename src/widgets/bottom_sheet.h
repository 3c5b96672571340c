#pragma once

#include <QPointer>
#include <QWidget>

// A panel that rises from the bottom of a page over the dimmed rest of it
// (the phone's sheets). A tap on the dimmed part or Esc dismisses it; Tab
// stays inside while it is open and the focus goes back where it was. With a
// height range set, the grip at its top drags it between the two heights.
// It deletes itself once dismissed.
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget *page);
    ~BottomSheet() override;

    // The sheet's content goes here (a layout is set by the subclass).
    QWidget *panel() const { return panel_; }
    // The panel's height as a share of the page's (0: its own size hint),
    // and the shares the grip may drag it between (none: no grip).
    void setHeightShare(double share);
    double heightShare() const { return share_; }
    void setDragRange(double lowest, double highest);
    QWidget *grip() const { return grip_; }

    void open();
    void dismiss();
    bool dismissed() const { return dismissed_; }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _place();

    QPointer<QWidget> page_;
    QPointer<QWidget> returnFocus_;
    QWidget *grip_ = nullptr;
    QWidget *panel_ = nullptr;
    QWidget *frame_ = nullptr;
    double share_ = 0;
    double lowest_ = 0;
    double highest_ = 0;
    bool dismissed_ = false;
};

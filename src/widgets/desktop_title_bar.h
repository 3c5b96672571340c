#pragma once

#include <QWidget>

class QToolButton;

// The window's own title bar: "汀语" on a strip that moves the window when
// dragged, and the minimise, maximise/restore and close-to-tray buttons.
class DesktopTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopTitleBar(QWidget *parent = nullptr);

    QToolButton *minimiseButton() const { return min_; }
    QToolButton *maximiseButton() const { return max_; }
    QToolButton *closeButton() const { return close_; }

    // Re-reads whether the window is maximised (icon and tooltip follow).
    void syncMaximised();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _toggleMaximised();

    QToolButton *min_ = nullptr;
    QToolButton *max_ = nullptr;
    QToolButton *close_ = nullptr;
    bool maximised_ = false;
    QWidget *watchedWindow_ = nullptr;
};

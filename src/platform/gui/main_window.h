#pragma once

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/app_id.h"

class QSystemTrayIcon;
class QVBoxLayout;

// The one top-level window. It has no system title bar (the shell draws its
// own), opens at the size it had when last closed (1000 × 680 centred the
// first time, never below 800 × 560), remembers its size 500 ms after the
// last resize and its maximised state at once, and turns close requests into
// a call of the close handler instead of closing.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int sizeSaveDelayMs = 500;  // a drag that resizes continuously saves once
    };
    static Timings &timings();

    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 680;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 560;
    // Preference keys.
    static QString widthKey() { return QStringLiteral("window_width"); }
    static QString heightKey() { return QStringLiteral("window_height"); }
    static QString maximizedKey() { return QStringLiteral("window_maximized"); }

    // Sized and centred from the saved preferences; not shown yet. The app
    // names the window after its profile slot.
    explicit MainWindow(const QString &title = AppId::displayName(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // Names the signed-in account in the title ("汀语 - 林小溪"); empty while
    // signed out. The profile slot's label stays in front of it.
    void setAccountName(const QString &name);

    // The widget filling the window (the router's view); owned by the window.
    void setCentralWidget(QWidget *widget);
    QWidget *centralWidget() const { return central_; }

    // Shows the window, gives it focus, and maximises it when it was
    // maximised at the last run.
    void showRestored();
    // Brings the window up from the tray, the taskbar or behind others.
    void bringToFront();

    // What a close request does (the shell sets it). Without one the window
    // hides to the tray when the tray shows, else minimises: it is never lost.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    void setTray(QSystemTrayIcon *tray);
    // Closes for real (the program ends); a size change still waiting is saved.
    void closeForQuit();

    bool sizeSavePending() const { return saveTimer_.isActive(); }

Q_SIGNALS:
    // The normal size was written to the preferences.
    void sizeSaved(const QSize &size);
    // The standard quit shortcut was pressed.
    void quitRequested();
    // The window was hidden while the program goes on (closed to the tray).
    void hiddenToTray();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _saveSize();
    static void _writeMaximized(bool maximized);

    QString label_;
    QVBoxLayout *layout_ = nullptr;
    QPointer<QWidget> central_;
    QPointer<QSystemTrayIcon> tray_;
    std::function<void()> closeHandler_;
    QTimer saveTimer_;
    bool restoreMaximized_ = false;
    bool quitting_ = false;
};

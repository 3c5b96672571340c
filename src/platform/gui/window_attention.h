#pragma once

class QSystemTrayIcon;
class QWidget;

// The widget side of DesktopNotify: flashes this instance's own window in the
// taskbar, and stands in for the notification service and the sound backend
// where the desktop has none (a tray balloon, the plain bell).
class WindowAttention {
public:
    // Points DesktopNotify's hooks at `window` and `tray` (either may be null).
    // Neither is owned; a hook whose widget is gone does nothing.
    static void install(QWidget *window, QSystemTrayIcon *tray);
    // Flashes `window`'s taskbar entry until the window comes to the front.
    static void flash(QWidget *window);
};

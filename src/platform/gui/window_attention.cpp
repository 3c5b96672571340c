#include "platform/gui/window_attention.h"

#include "platform/desktop_notify.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

void WindowAttention::install(QWidget *window, QSystemTrayIcon *tray) {
    QPointer<QWidget> target(window);
    DesktopNotify::setAttentionHook([target] { flash(target.data()); });
    DesktopNotify::setBeepFallback([] { QApplication::beep(); });

    if (!tray) {
        DesktopNotify::setToastFallback(nullptr);
        return;
    }
    // A balloon click does not say which balloon it was: it opens the latest.
    auto latest = std::make_shared<DesktopNotify::Action>();
    QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [latest] {
        DesktopNotify::Action action = std::move(*latest);
        *latest = nullptr;
        if (action) {
            action();
        }
    });
    QPointer<QSystemTrayIcon> icon(tray);
    DesktopNotify::setToastFallback(
        [icon, latest](const QString &title, const QString &body, DesktopNotify::Action onClick) {
            if (!icon || !icon->isVisible()) {
                return;
            }
            *latest = std::move(onClick);
            icon->showMessage(title, body, icon->icon());
        });
}

void WindowAttention::flash(QWidget *window) {
    if (window) {
        // 0: keep flashing until the window is activated.
        QApplication::alert(window->window(), 0);
    }
}

#pragma once

#include <QString>

// The one reverse-DNS id of the application. It names the installed .desktop
// file (without ".desktop"), the AppStream component and the hicolor icon, and
// is what QGuiApplication::setDesktopFileName and the notification service's
// "desktop-entry" hint are given, so the desktop can tie windows, toasts and
// launchers together. assets/CMakeLists.txt uses the same value.
namespace AppId {
inline QString desktopId() {
    return QStringLiteral("cn.tovi.Tovi");
}
inline QString desktopFileName() {
    return desktopId() + QStringLiteral(".desktop");
}
// The name the user sees on the window, the tray and the notifications.
inline QString displayName() {
    return QStringLiteral("汀语");
}
}  // namespace AppId

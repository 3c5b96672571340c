#include "services/desktop_permission_source.h"

QCoro::Task<PermissionStatus> DesktopPermissionSource::status(Permission /*permission*/) {
    co_return PermissionStatus::Granted;
}

QCoro::Task<PermissionStatus> DesktopPermissionSource::request(Permission /*permission*/) {
    co_return PermissionStatus::Granted;
}

// Never reached on the desktop, where nothing is refused; there is no common
// per-application settings page to open either.
void DesktopPermissionSource::openAppSettings() {}

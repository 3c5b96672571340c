#pragma once

#include "services/permission_source.h"

// Desktop systems do not gate pictures, microphone or camera per application:
// every permission is usable, so nothing is ever asked.
class DesktopPermissionSource : public PermissionSource {
public:
    QCoro::Task<PermissionStatus> status(Permission permission) override;
    QCoro::Task<PermissionStatus> request(Permission permission) override;
    void openAppSettings() override;
};

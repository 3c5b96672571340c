#pragma once

#include <qcoro/qcorotask.h>

// A platform permission a feature may need before it starts.
enum class Permission { Photos, Microphone, Camera };

// The platform's answers; granted, limited and provisional let the feature go on.
enum class PermissionStatus {
    Granted,
    Denied,
    Restricted,
    Limited,
    PermanentlyDenied,
    Provisional
};

inline bool isUsable(PermissionStatus status) {
    return status == PermissionStatus::Granted || status == PermissionStatus::Limited ||
           status == PermissionStatus::Provisional;
}

// Where PermissionHelper reads and requests permissions: the platform's
// permission service, or a scripted one in tests.
class PermissionSource {
public:
    virtual ~PermissionSource() = default;
    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    // Asks the user (or the platform) and completes with the answer.
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
    // Opens this application's page in the system settings.
    virtual void openAppSettings() = 0;
};

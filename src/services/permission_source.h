#pragma once

#include <qcoro/qcorotask.h>

// A platform permission a feature may need before it starts.
// The last three serve the phones' start-up guide (notifications, battery
// optimisation exemption, showing over other applications).
enum class Permission { Photos, Microphone, Camera, Notification, BatteryOptimization, Overlay };

// The platform's answers; granted, limited and provisional let the feature go on.
enum class PermissionStatus {
    Granted,
    Denied,
    Restricted,
    Limited,
    PermanentlyDenied,
    Provisional
};

// The platform's text form of a status, as logs and the diagnostics show it.
inline const char *statusText(PermissionStatus status) {
    switch (status) {
        case PermissionStatus::Granted:
            return "granted";
        case PermissionStatus::Denied:
            return "denied";
        case PermissionStatus::Restricted:
            return "restricted";
        case PermissionStatus::Limited:
            return "limited";
        case PermissionStatus::PermanentlyDenied:
            return "permanentlyDenied";
        case PermissionStatus::Provisional:
            return "provisional";
    }
    return "denied";
}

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

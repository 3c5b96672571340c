#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// Pauses of the guide; tests shorten them.
struct PermissionFlowTimings {
    std::chrono::milliseconds afterNotification{800};
    std::chrono::milliseconds beforeBatteryPage{600};
};

// The phones' three-step permission guide (notifications, battery
// optimisation with the maker's battery page, showing over other apps).
// Each finished step is remembered in the preferences and skipped later;
// each step catches its own failure, logs it (PermLog) and goes on. On the
// desktop only the diagnostics screen starts it.
class PermissionFlow {
public:
    static inline const QString kNotifDone = QStringLiteral("perm_notif_done");
    static inline const QString kBatteryDone = QStringLiteral("perm_battery_done");
    static inline const QString kOverlayDone = QStringLiteral("perm_overlay_done");

    static QCoro::Task<> runPermissionFlow();
    // Asks the platform channel to open the battery page; without a receiver
    // (the desktop) the application's settings page opens and the answer is false.
    static QCoro::Task<bool> openAppBatteryDetail();

    // The "dev.tovi/settings" channel's "openAppBatteryDetail": the answer,
    // nullopt for none; throws when nothing receives it. The desktop has none.
    using BatteryChannel = std::function<QCoro::Task<std::optional<bool>>()>;
    static void setBatteryChannel(BatteryChannel channel);
    static PermissionFlowTimings &timings();

    // A stored step flag: true, false, or nullopt when unset.
    static std::optional<bool> stored(const QString &key);

private:
    static QCoro::Task<> _askNotification();
    static QCoro::Task<> _askBatteryOptimization();
    static QCoro::Task<> _askOverlay();
};

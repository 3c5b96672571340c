#include "services/permission_flow.h"

#include "platform/preferences.h"
#include "services/perm_log.h"
#include "services/permission_helper.h"

#include <qcoro/qcorotimer.h>
#include <exception>
#include <stdexcept>

namespace {

PermissionFlow::BatteryChannel &channel() {
    static PermissionFlow::BatteryChannel c;
    return c;
}

QString tf(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

bool done(const QString &key) {
    return PermissionFlow::stored(key).value_or(false);
}

void store(const QString &key) {
    Preferences::store().setValue(key, true);
    Preferences::flush();
}

QString status(PermissionStatus s) {
    return QString::fromLatin1(statusText(s));
}

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

PermissionFlowTimings &PermissionFlow::timings() {
    static PermissionFlowTimings t;
    return t;
}

void PermissionFlow::setBatteryChannel(BatteryChannel c) {
    channel() = std::move(c);
}

std::optional<bool> PermissionFlow::stored(const QString &key) {
    const QVariant v = Preferences::store().value(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    // QSettings gives the text "true" back from an INI file.
    return v.toString() == QLatin1String("true") || (v.typeId() == QMetaType::Bool && v.toBool());
}

QCoro::Task<> PermissionFlow::runPermissionFlow() {
    PermLog::add(QStringLiteral("权限流程开始"));
    const bool d1 = done(kNotifDone);
    const bool d2 = done(kBatteryDone);
    const bool d3 = done(kOverlayDone);
    PermLog::add(QStringLiteral("perm_notif_done=") + tf(d1) +
                 QStringLiteral("  perm_battery_done=") + tf(d2) +
                 QStringLiteral("  perm_overlay_done=") + tf(d3));
    if (d1) {
        PermLog::add(QStringLiteral("第一步：perm_notif_done=true，跳过"));
    } else {
        PermLog::add(QStringLiteral("第一步：请求通知权限"));
        co_await _askNotification();
        PermLog::add(QStringLiteral("第一步：完成，延迟 800ms"));
        co_await QCoro::sleepFor(timings().afterNotification);
    }
    if (d2) {
        PermLog::add(QStringLiteral("第二步：perm_battery_done=true，跳过"));
    } else {
        PermLog::add(QStringLiteral("第二步：请求电池优化豁免 + 耗电管理详情页"));
        co_await _askBatteryOptimization();
    }
    if (d3) {
        PermLog::add(QStringLiteral("第三步：perm_overlay_done=true，跳过"));
    } else {
        PermLog::add(QStringLiteral("第三步：请求悬浮窗权限"));
        co_await _askOverlay();
    }
    PermLog::add(QStringLiteral("权限流程结束"));
}

QCoro::Task<> PermissionFlow::_askNotification() {
    try {
        auto source = PermissionHelper::source();
        const PermissionStatus now = co_await source->status(Permission::Notification);
        PermLog::add(QStringLiteral("通知权限当前状态: ") + status(now));
        if (now == PermissionStatus::Granted) {
            store(kNotifDone);
            PermLog::add(QStringLiteral("通知权限已授予，标记 done"));
            co_return;
        }
        const PermissionStatus answer = co_await source->request(Permission::Notification);
        PermLog::add(QStringLiteral("通知弹窗结果: ") + status(answer));
        store(kNotifDone);
    } catch (const std::exception &e) {
        PermLog::add(QStringLiteral("第一步异常: ") + errorText(e));
    }
}

QCoro::Task<> PermissionFlow::_askBatteryOptimization() {
    try {
        auto source = PermissionHelper::source();
        const PermissionStatus now = co_await source->status(Permission::BatteryOptimization);
        PermLog::add(QStringLiteral("电池优化豁免当前状态: ") + status(now));
        if (now != PermissionStatus::Granted) {
            const PermissionStatus answer =
                co_await source->request(Permission::BatteryOptimization);
            PermLog::add(QStringLiteral("电池优化豁免弹窗结果: ") + status(answer));
        }
        PermLog::add(QStringLiteral("跳转耗电管理详情页"));
        co_await QCoro::sleepFor(timings().beforeBatteryPage);
        const bool opened = co_await openAppBatteryDetail();
        PermLog::add(QStringLiteral("耗电管理详情页跳转结果: opened=") + tf(opened));
        store(kBatteryDone);
        PermLog::add(QStringLiteral("perm_battery_done 已保存"));
    } catch (const std::exception &e) {
        PermLog::add(QStringLiteral("第二步异常: ") + errorText(e));
    }
}

QCoro::Task<> PermissionFlow::_askOverlay() {
    try {
        auto source = PermissionHelper::source();
        const PermissionStatus now = co_await source->status(Permission::Overlay);
        PermLog::add(QStringLiteral("悬浮窗权限状态: ") + status(now));
        if (now != PermissionStatus::Granted) {
            const PermissionStatus answer = co_await source->request(Permission::Overlay);
            PermLog::add(QStringLiteral("悬浮窗弹窗结果: ") + status(answer));
        }
        store(kOverlayDone);
        PermLog::add(QStringLiteral("perm_overlay_done 已保存"));
    } catch (const std::exception &e) {
        PermLog::add(QStringLiteral("悬浮窗权限异常: ") + errorText(e));
    }
}

QCoro::Task<bool> PermissionFlow::openAppBatteryDetail() {
    std::optional<bool> answer;
    bool failed = false;
    try {
        if (!channel()) {
            throw std::runtime_error("no receiver for dev.tovi/settings");
        }
        answer = co_await channel()();
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        PermissionHelper::source()->openAppSettings();
        co_return false;
    }
    co_return answer.value_or(false);
}

#include "state/debug_info.h"

#include "platform/preferences.h"
#include "services/perm_log.h"
#include "services/permission_flow.h"
#include "services/permission_helper.h"
#include "services/push_service.h"

#include <QPointer>

DebugInfo::DebugInfo(QObject *parent) : QObject(parent) {}

QString DebugInfo::pushLabel() {
    return QStringLiteral("推送 CID");
}

QStringList DebugInfo::log() const {
    return PermLog::entries();
}

QString DebugInfo::_storedText(const QString &key) {
    const auto v = PermissionFlow::stored(key);
    if (!v) {
        return QStringLiteral("(未设置)");
    }
    return *v ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<QString> DebugInfo::_notificationText() {
    auto source = PermissionHelper::source();
    const PermissionStatus s = co_await source->status(Permission::Notification);
    if (s == PermissionStatus::Granted) {
        co_return QStringLiteral("已授权");
    }
    co_return QStringLiteral("未授权 (") + QString::fromLatin1(statusText(s)) + QLatin1Char(')');
}

QCoro::Task<> DebugInfo::load() {
    QPointer<DebugInfo> self(this);
    loading_ = true;
    Q_EMIT changed();
    const QString notification = co_await _notificationText();
    if (!self) {
        co_return;
    }
    const auto &cid = PushService::instance().clientId();
    rows_ = {
        {QStringLiteral("手机品牌"), QStringLiteral("N/A")},
        {QStringLiteral("手机型号"), QStringLiteral("N/A")},
        {QStringLiteral("安卓版本"), QStringLiteral("N/A")},
        {pushLabel(), cid && !cid->isEmpty() ? *cid : QStringLiteral("(未获取)")},
        {QStringLiteral("通知权限"), notification},
        {PermissionFlow::kNotifDone, _storedText(PermissionFlow::kNotifDone)},
        {PermissionFlow::kBatteryDone, _storedText(PermissionFlow::kBatteryDone)},
    };
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<QString> DebugInfo::copyText() {
    const QString notification = co_await _notificationText();
    QStringList lines{QStringLiteral("=== 设备信息 ===")};
    for (const Row &r : std::as_const(rows_)) {
        lines << r.label + QStringLiteral(": ") + r.value;
    }
    lines << QStringLiteral("通知权限: ") + notification;
    lines << QStringLiteral("perm_notif_done: ") + _storedText(PermissionFlow::kNotifDone);
    lines << QStringLiteral("perm_battery_done: ") + _storedText(PermissionFlow::kBatteryDone);
    lines << QString();
    lines << QStringLiteral("=== 权限引导日志 ===");
    lines << PermLog::entries();
    co_return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> DebugInfo::rerun() {
    QPointer<DebugInfo> self(this);
    Preferences::store().remove(PermissionFlow::kNotifDone);
    Preferences::store().remove(PermissionFlow::kBatteryDone);
    Preferences::flush();
    PermLog::clear();
    PermLog::add(QStringLiteral("手动触发：已清除 perm_notif_done / perm_battery_done"));
    Q_EMIT changed();
    co_await PermissionFlow::runPermissionFlow();
    if (self) {
        co_await load();
    }
}

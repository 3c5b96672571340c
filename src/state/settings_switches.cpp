#include "state/settings_switches.h"

#include "services/api_exception.h"
#include "services/setting_service.h"
#include "state/notification_rules.h"

#include <QPointer>
#include <exception>

const QList<SettingsSwitches::Switch> &SettingsSwitches::table(Screen screen) {
    static const QList<Switch> notifications = {
        {QStringLiteral("notify_message"), QStringLiteral("接收新消息通知"), {}, true, false},
        {QStringLiteral("notify_sound"), QStringLiteral("通知声音"), {}, true, false},
        {QStringLiteral("notify_vibration"), QStringLiteral("通知振动"), {}, true, false},
        {QStringLiteral("notify_preview"), QStringLiteral("通知横幅显示详情"),
         QStringLiteral("关闭后只显示「您有一条新消息」"), true, false},
    };
    static const QList<Switch> privacy = {
        {QStringLiteral("add_friend_verify"), QStringLiteral("加好友需要验证"), {}, true, false},
        {QStringLiteral("privacy_phone"), QStringLiteral("允许通过手机号查找"), {}, false, true},
        {QStringLiteral("privacy_xid"), QStringLiteral("允许通过 汀语号查找"), {}, false, true},
    };
    return screen == Screen::notifications ? notifications : privacy;
}

SettingsSwitches::SettingsSwitches(Screen screen, QObject *parent)
    : QObject(parent), screen_(screen) {}

const SettingsSwitches::Switch *SettingsSwitches::_find(const QString &key) const {
    for (const Switch &s : switches()) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

bool SettingsSwitches::isOn(const QString &key) const {
    const Switch *s = _find(key);
    if (!s) {
        return false;
    }
    const bool stored = SettingService::flag(settings_, key, s->defaultValue);
    return s->inverted ? !stored : stored;
}

QCoro::Task<> SettingsSwitches::load() {
    QPointer<SettingsSwitches> self(this);
    loading_ = true;
    Q_EMIT changed();
    std::optional<QJsonObject> answer;
    try {
        answer = co_await SettingService::get();
    } catch (const std::exception &) {
        // The defaults show; turning a switch still sends it.
    }
    if (!self) {
        co_return;
    }
    if (answer) {
        settings_ = *answer;
        if (screen_ == Screen::notifications) {
            NotificationRules::instance().apply(settings_);
        }
    }
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<> SettingsSwitches::turn(QString key, bool on) {
    const Switch *s = _find(key);
    if (!s) {
        co_return;
    }
    QPointer<SettingsSwitches> self(this);
    const bool stored = s->inverted ? !on : on;
    const QJsonValue old = settings_.value(key);
    settings_.insert(key, stored);
    const bool notifications = screen_ == Screen::notifications;
    if (notifications) {
        NotificationRules::instance().set(key, stored);
    }
    Q_EMIT changed();

    std::optional<QString> error;
    try {
        QJsonObject change{{key, stored}};
        co_await SettingService::update(std::move(change));
    } catch (const std::exception &e) {
        error = ApiException::textOf(e);
    }
    if (!error || notifications || !self) {
        // A notifications change that failed keeps its new position, silently.
        co_return;
    }
    if (old.isUndefined()) {
        settings_.remove(key);
    } else {
        settings_.insert(key, old);
    }
    Q_EMIT changed();
    Q_EMIT failed(QStringLiteral("保存失败：") + *error);
}

#pragma once

#include "state/settings_switches.h"
#include "widgets/settings_rows.h"

#include <QMap>

class Router;

// A screen of switches over SettingsSwitches: a progress ring while the
// settings load, then one row per switch in the table's order.
class SettingsSwitchesPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsSwitchesPage(SettingsSwitches::Screen screen, const QString &title, Router *router,
                         QWidget *parent = nullptr);

    SettingsSwitches *state() const { return state_; }
    SettingsSwitchRow *row(const QString &key) const { return rows_.value(key); }

protected:
    SettingsGroup *group() const { return group_; }

private:
    void _sync();

    SettingsSwitches *state_;
    SettingsGroup *group_;
    QMap<QString, SettingsSwitchRow *> rows_;
};

// "/settings/notifications" ("消息通知").
class SettingsNotificationsPage : public SettingsSwitchesPage {
    Q_OBJECT
public:
    explicit SettingsNotificationsPage(Router *router, QWidget *parent = nullptr);
};

// "/settings/privacy" ("隐私防护"), with the blacklist row that is not offered yet.
class SettingsPrivacyPage : public SettingsSwitchesPage {
    Q_OBJECT
public:
    explicit SettingsPrivacyPage(Router *router, QWidget *parent = nullptr);
};

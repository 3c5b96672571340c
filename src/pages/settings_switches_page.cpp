#include "pages/settings_switches_page.h"

#include "pages/settings_page.h"
#include "utils/async.h"
#include "widgets/notice.h"

#include <QPointer>

SettingsSwitchesPage::SettingsSwitchesPage(SettingsSwitches::Screen screen, const QString &title,
                                           Router *router, QWidget *parent)
    : SettingsPageFrame(title, parent), state_(new SettingsSwitches(screen, this)) {
    closeOnBack(this, router);
    group_ = new SettingsGroup;
    for (const SettingsSwitches::Switch &s : state_->switches()) {
        auto *row = new SettingsSwitchRow(s.label, s.note);
        row->setObjectName(s.key);
        row->toggle()->setObjectName(s.key + QStringLiteral("Switch"));
        const QString key = s.key;
        connect(row, &SettingsSwitchRow::turned, this,
                [this, key](bool on) { startDetached(state_->turn(key, on), "[settings] "); });
        group_->addRow(row);
        rows_.insert(s.key, row);
    }
    addGroup(group_);
    connect(state_, &SettingsSwitches::changed, this, &SettingsSwitchesPage::_sync);
    connect(state_, &SettingsSwitches::failed, this,
            [this](const QString &notice) { Notice::show(this, notice); });
    _sync();
    startDetached(state_->load(), "[settings] ");
}

void SettingsSwitchesPage::_sync() {
    setBusy(state_->loading());
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it.value()->setOn(state_->isOn(it.key()));
    }
}

SettingsNotificationsPage::SettingsNotificationsPage(Router *router, QWidget *parent)
    : SettingsSwitchesPage(SettingsSwitches::Screen::notifications, QStringLiteral("消息通知"),
                           router, parent) {
    setObjectName(QStringLiteral("settingsNotificationsPage"));
}

SettingsPrivacyPage::SettingsPrivacyPage(Router *router, QWidget *parent)
    : SettingsSwitchesPage(SettingsSwitches::Screen::privacy, QStringLiteral("隐私防护"), router,
                           parent) {
    setObjectName(QStringLiteral("settingsPrivacyPage"));
    auto *more = new SettingsGroup;
    auto *blacklist = new SettingsRow(QStringLiteral("黑名单"));
    blacklist->setObjectName(QStringLiteral("blacklistRow"));
    connect(blacklist, &SettingsRow::activated, this, [this] {
        Notice::show(this, QStringLiteral("黑名单 功能开发中"), Notice::timings().notOfferedMs);
    });
    more->addRow(blacklist);
    addGroup(more);
}

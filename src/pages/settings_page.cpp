#include "pages/settings_page.h"

#include "pages/sign_out.h"
#include "router.h"
#include "utils/async.h"

#include <QPointer>

SettingsRow *routeRow(const QString &label, const QString &route, Router *router,
                      const char *objectName) {
    auto *row = new SettingsRow(label);
    row->setObjectName(QString::fromLatin1(objectName));
    QPointer<Router> r(router);
    QObject::connect(row, &SettingsRow::activated, row, [r, route] {
        if (r) {
            startDetached(r->push(route), "[settings] ");
        }
    });
    return row;
}

void closeOnBack(SettingsPageFrame *page, Router *router) {
    QPointer<Router> r(router);
    QObject::connect(page, &SettingsPageFrame::backRequested, page, [r] {
        if (r) {
            r->pop();
        }
    });
}

SettingsPage::SettingsPage(Router *router, AuthState &auth, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("设置"), parent) {
    setObjectName(QStringLiteral("settingsPage"));
    closeOnBack(this, router);

    auto *one = new SettingsGroup;
    one->addRow(routeRow(QStringLiteral("消息通知"), QStringLiteral("/settings/notifications"),
                         router, "notificationsRow"));
    one->addRow(routeRow(QStringLiteral("隐私防护"), QStringLiteral("/settings/privacy"), router,
                         "privacyRow"));
    addGroup(one);
    auto *two = new SettingsGroup;
    two->addRow(routeRow(QStringLiteral("通用"), QStringLiteral("/settings/general"), router,
                         "generalRow"));
    addGroup(two);
    auto *three = new SettingsGroup;
    three->addRow(routeRow(QStringLiteral("调试信息"), QStringLiteral("/settings/debug"), router,
                           "debugRow"));
    addGroup(three);

    auto *four = new SettingsGroup;
    SettingsRow::Options danger;
    danger.danger = true;
    danger.centred = true;
    auto *logout = new SettingsRow(QStringLiteral("退出登录"), danger);
    logout->setObjectName(QStringLiteral("logoutRow"));
    QPointer<QWidget> self(this);
    QPointer<Router> r(router);
    AuthState *a = &auth;
    connect(logout, &SettingsRow::activated, this,
            [self, a, r] { startDetached(confirmSignOut(self, a, r), "[settings] "); });
    four->addRow(logout);
    addGroup(four);
}

#include "platform/gui/app_tray.h"

#include "platform/app_id.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

QIcon AppTray::appIcon() {
    static const QIcon icon =
        QIcon::fromTheme(AppId::desktopId(), QIcon(QStringLiteral(":/icons/cn.tovi.Tovi.svg")));
    return icon;
}

AppTray::AppTray(const QString &label, QObject *parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(std::make_unique<QMenu>()) {
    icon_->setIcon(appIcon());
    icon_->setToolTip(label);

    auto add = [this](const char *key, const QString &label, void (AppTray::*signal)()) {
        QAction *a = menu_->addAction(label);
        a->setObjectName(QString::fromLatin1(key));
        connect(a, &QAction::triggered, this, signal);
    };
    add("show", QStringLiteral("显示主窗口"), &AppTray::showRequested);
    add("new_instance", QStringLiteral("多开新窗口"), &AppTray::newInstanceRequested);
    menu_->addSeparator();
    add("quit", QStringLiteral("退出 汀语"), &AppTray::quitRequested);
    icon_->setContextMenu(menu_.get());

    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick ||
            r == QSystemTrayIcon::MiddleClick) {
            Q_EMIT showRequested();
        }
    });
    // Without a notification area the icon simply stays invisible.
    icon_->show();
}

AppTray::~AppTray() {
    // The icon refers to the menu; let it go first.
    delete icon_;
}

QAction *AppTray::action(const QString &key) const {
    return menu_->findChild<QAction *>(key);
}

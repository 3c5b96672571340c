#include "platform/gui/app_tray.h"

#include "platform/app_id.h"
#include "platform/preferences.h"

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

void AppTray::setIcons(const QIcon &idle, const QIcon &unread) {
    idle_ = idle;
    unreadIcon_ = unread;
    _applyIcon();
}

void AppTray::setUnreadCount(int count) {
    const bool was = unread_ > 0;
    unread_ = qMax(0, count);
    if (was != (unread_ > 0)) {
        _applyIcon();
    }
}

void AppTray::_applyIcon() {
    const QIcon &wanted = unread_ > 0 ? unreadIcon_ : idle_;
    icon_->setIcon(wanted.isNull() ? appIcon() : wanted);
}

void AppTray::noteWindowHidden() {
    if (!icon_->isVisible()) {
        return;
    }
    QSettings &prefs = Preferences::store();
    if (prefs.value(hiddenHintKey(), false).toBool()) {
        return;
    }
    prefs.setValue(hiddenHintKey(), true);
    Preferences::flush();
    icon_->showMessage(AppId::displayName(), hiddenHintText(), icon_->icon());
    Q_EMIT hiddenHintShown();
}

AppTray::~AppTray() {
    // The icon refers to the menu; let it go first.
    delete icon_;
}

QAction *AppTray::action(const QString &key) const {
    return menu_->findChild<QAction *>(key);
}

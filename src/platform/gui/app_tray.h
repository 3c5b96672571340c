#pragma once

#include <QObject>
#include <memory>

#include "platform/app_id.h"

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

// The icon in the notification area with its menu: "显示主窗口", "多开新窗口",
// a separator and "退出 汀语". Its tooltip is the label it is given (the app
// gives this instance's profile slot).
// What the items do is connected from outside (the shell, or the defaults of
// the root object).
class AppTray : public QObject {
    Q_OBJECT
public:
    explicit AppTray(const QString &label = AppId::displayName(), QObject *parent = nullptr);
    ~AppTray() override;

    // The application icon: the installed theme icon, else the built-in one.
    static QIcon appIcon();

    QSystemTrayIcon *icon() const { return icon_; }
    QMenu *menu() const { return menu_.get(); }
    // By key: "show", "new_instance", "quit".
    QAction *action(const QString &key) const;

Q_SIGNALS:
    void showRequested();
    void newInstanceRequested();
    void quitRequested();

private:
    QSystemTrayIcon *icon_ = nullptr;
    std::unique_ptr<QMenu> menu_;
};

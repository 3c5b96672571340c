#pragma once

#include <QIcon>
#include <QObject>
#include <memory>

#include "platform/app_id.h"

class QAction;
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

    // The icons shown with nothing unread and with unread messages (the
    // root object draws them from the theme); until then the app icon.
    void setIcons(const QIcon &idle, const QIcon &unread);
    // Switches to the unread icon while `count` is above zero.
    void setUnreadCount(int count);
    bool showsUnread() const { return unread_ > 0; }

    // The window went to the tray: says so once per profile (remembered in
    // the preferences), the first time it happens while the icon shows.
    void noteWindowHidden();
    static QString hiddenHintKey() { return QStringLiteral("tray_hint_shown"); }
    static QString hiddenHintText() {
        return QStringLiteral("汀语已最小化到托盘，可在托盘图标中打开或退出");
    }

    QSystemTrayIcon *icon() const { return icon_; }
    QMenu *menu() const { return menu_.get(); }
    // By key: "show", "new_instance", "quit".
    QAction *action(const QString &key) const;

Q_SIGNALS:
    void showRequested();
    void newInstanceRequested();
    void quitRequested();
    // The one-time hint went out.
    void hiddenHintShown();

private:
    void _applyIcon();

    QSystemTrayIcon *icon_ = nullptr;
    QIcon idle_;
    QIcon unreadIcon_;
    int unread_ = 0;
    std::unique_ptr<QMenu> menu_;
};

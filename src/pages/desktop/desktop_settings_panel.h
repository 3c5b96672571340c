#pragma once

#include <QMap>
#include <QWidget>

class AuthState;
class QLabel;
class QPushButton;
class Router;

// The settings tab's middle column: the profile card (opens profile editing),
// the rows of the settings screens (notifications, privacy, general, account
// security, diagnostics) and the sign-out button with its confirmation.
class DesktopSettingsPanel : public QWidget {
    Q_OBJECT
public:
    DesktopSettingsPanel(AuthState &auth, Router *router, QWidget *parent = nullptr);

    QWidget *profileCard() const { return card_; }
    QWidget *generalItem() const { return general_; }
    // The row that opens `route` ("/settings/privacy" ...), or null.
    QWidget *item(const QString &route) const { return items_.value(route); }
    QPushButton *logoutButton() const { return logout_; }
    QString nameText() const;
    QString xidText() const;
    QString avatarLetter() const;

private:
    void _rebuild();
    void _logout();

    AuthState &auth_;
    Router *router_;
    QWidget *card_ = nullptr;
    QWidget *general_ = nullptr;
    QMap<QString, QWidget *> items_;
    QWidget *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *xid_ = nullptr;
    QPushButton *logout_ = nullptr;
};

#pragma once

#include <QWidget>

class AuthState;
class QLabel;
class QPushButton;
class Router;

// The settings tab's middle column: the profile card (opens profile editing),
// "通用" (general settings) and the sign-out button with its confirmation.
class DesktopSettingsPanel : public QWidget {
    Q_OBJECT
public:
    DesktopSettingsPanel(AuthState &auth, Router *router, QWidget *parent = nullptr);

    QWidget *profileCard() const { return card_; }
    QWidget *generalItem() const { return general_; }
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
    QWidget *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *xid_ = nullptr;
    QPushButton *logout_ = nullptr;
};

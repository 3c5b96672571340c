#pragma once

#include "widgets/settings_rows.h"

class AuthState;
class Router;

// "/settings/account-security" ("账号安全"): identity verification, the
// features not offered yet, and sign-out.
class SettingsAccountSecurityPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsAccountSecurityPage(Router *router, AuthState &auth, QWidget *parent = nullptr);
};

// "/settings/identity-verify" ("实名认证"): says the feature is coming.
class SettingsIdentityVerifyPage : public SettingsPageFrame {
    Q_OBJECT
public:
    explicit SettingsIdentityVerifyPage(Router *router, QWidget *parent = nullptr);
};

#pragma once

class AuthState;
class Router;

// Registers the settings and account screens: "/me/edit", "/me/settings",
// "/settings/notifications", "/settings/privacy", "/settings/general",
// "/settings/account-security", "/settings/identity-verify" and
// "/settings/debug".
void registerSettingsPages(Router &router, AuthState &auth);

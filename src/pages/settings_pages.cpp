#include "pages/settings_pages.h"

#include "pages/debug_info_page.h"
#include "pages/edit_profile_page.h"
#include "pages/settings_account_security_page.h"
#include "pages/settings_general_page.h"
#include "pages/settings_page.h"
#include "pages/settings_switches_page.h"
#include "router.h"

void registerSettingsPages(Router &router, AuthState &auth) {
    AuthState *a = &auth;
    auto page = [&router](const char *pattern, auto make) {
        router.registerPage(QString::fromLatin1(pattern),
                            [make](const RouteMatch &, Router &r) -> QWidget * { return make(r); });
    };
    page("/me/edit", [a](Router &r) { return new EditProfilePage(&r, *a); });
    page("/me/settings", [a](Router &r) { return new SettingsPage(&r, *a); });
    page("/settings/notifications", [](Router &r) { return new SettingsNotificationsPage(&r); });
    page("/settings/privacy", [](Router &r) { return new SettingsPrivacyPage(&r); });
    page("/settings/general", [](Router &r) { return new SettingsGeneralPage(&r); });
    page("/settings/account-security",
         [a](Router &r) { return new SettingsAccountSecurityPage(&r, *a); });
    page("/settings/identity-verify", [](Router &r) { return new SettingsIdentityVerifyPage(&r); });
    page("/settings/debug", [](Router &r) { return new DebugInfoPage(&r); });
}

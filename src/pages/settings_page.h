#pragma once

#include "widgets/settings_rows.h"

class AuthState;
class Router;

// "/me/settings": the settings list; each row opens its screen, the last
// signs out after a confirmation.
class SettingsPage : public SettingsPageFrame {
    Q_OBJECT
public:
    SettingsPage(Router *router, AuthState &auth, QWidget *parent = nullptr);
};

// Builds the row that pushes `route` on `router`.
SettingsRow *routeRow(const QString &label, const QString &route, Router *router,
                      const char *objectName);
// The back button and Esc of a settings screen close it.
void closeOnBack(SettingsPageFrame *page, Router *router);

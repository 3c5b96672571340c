#include "pages/session_pages.h"

#include "pages/login_page.h"
#include "pages/onboarding_page.h"
#include "pages/splash_page.h"
#include "router.h"

void registerSessionPages(Router &router, AuthState &auth) {
    router.registerPage(QStringLiteral("/splash"), [&auth](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new SplashPage(r, auth));
    });
    router.registerPage(QStringLiteral("/login"), [&auth](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new LoginPage(r, auth));
    });
    router.registerPage(QStringLiteral("/onboarding"), [&auth](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new OnboardingPage(r, auth));
    });
}

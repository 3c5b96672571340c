#include "pages/session_pages.h"

#include "pages/login_page.h"
#include "pages/onboarding_page.h"
#include "pages/splash_page.h"
#include "router.h"
#include "state/auth_state.h"
#include "widgets/notice.h"

void registerSessionPages(Router &router, AuthState &auth) {
    // A blocked account has already been sent back to the sign-in screen
    // (the guard re-ran on the change); the server's reason shows over it.
    QObject::connect(&auth, &AuthState::bannedNotice, router.view(),
                     [view = router.view()](const QString &message) {
                         if (!message.isEmpty()) {
                             Notice::show(view, message);
                         }
                     });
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

#include "pages/splash_page.h"

#include "router.h"
#include "services/token_store.h"
#include "state/auth_state.h"
#include "theme/app_style.h"
#include "theme/icons.h"

#include <QLabel>
#include <QVBoxLayout>

SplashTimings &SplashPage::timings() {
    static SplashTimings t;
    return t;
}

SplashPage::SplashPage(Router &router, AuthState &auth, QWidget *parent)
    : QWidget(parent), router_(router), auth_(auth) {
    const auto &s = AppTheme::session;
    setObjectName(QStringLiteral("splashPage"));
    setProperty("surface", "page");
    setAttribute(Qt::WA_StyledBackground);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setPixmap(Icons::appLogo(s.splashLogo, s.splashLogoRadius, s.splashIcon));
    logo->setAlignment(Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("汀语"), this);
    title->setObjectName(QStringLiteral("splashTitle"));
    AppStyle::setTextStyle(title, s.splashTitle);
    title->setAlignment(Qt::AlignHCenter);
    auto *tagline = new QLabel(QStringLiteral("汀语 · 极简社交"), this);
    tagline->setObjectName(QStringLiteral("splashTagline"));
    AppStyle::setTextStyle(tagline, s.splashTagline);
    tagline->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(s.spacingSmall);
    layout->addStretch(1);
    layout->addWidget(logo);
    layout->addSpacing(s.spacing);
    layout->addWidget(title);
    layout->addWidget(tagline);
    layout->addStretch(1);

    // The timer belongs to the screen, so it ends when the screen goes away.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SplashPage::_fallback);
    timer_.start(timings().fallbackMs);
}

void SplashPage::_fallback() {
    if (auth_.loading()) {
        return;
    }
    router_.go(TokenStore::signedIn() ? QStringLiteral("/home") : QStringLiteral("/login"));
}

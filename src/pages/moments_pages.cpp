#include "pages/moments_pages.h"

#include "pages/moments_feed_page.h"
#include "pages/my_moments_page.h"
#include "pages/publish_moment_page.h"
#include "router.h"
#include "state/social_badges_state.h"

#include <QPointer>

void registerMomentPages(Router &router, SocialBadgesState *badges) {
    QPointer<SocialBadgesState> seen(badges);
    router.registerPage(QStringLiteral("/moments/feed"), [seen](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new MomentsFeedPage(&r, seen.data()));
    });
    router.registerPage(QStringLiteral("/moments/user/:uid"), [](const RouteMatch &m, Router &r) {
        return static_cast<QWidget *>(new MyMomentsPage(&r, m.params.value(QStringLiteral("uid"))));
    });
    router.registerPage(QStringLiteral("/moments/publish"), [](const RouteMatch &, Router &r) {
        return static_cast<QWidget *>(new PublishMomentPage(&r));
    });
}

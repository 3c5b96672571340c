#include "pages/moments_feed_page.h"

#include "pages/moments_title_bar.h"
#include "router.h"
#include "state/moments_feed_state.h"
#include "state/social_badges_state.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "widgets/moment_feed_pane.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

MomentsFeedPage::MomentsFeedPage(Router *router, SocialBadgesState *badges, QWidget *parent)
    : QWidget(parent), router_(router), state_(new MomentsFeedState(this)) {
    setObjectName(QStringLiteral("momentsFeedPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#momentsFeedPage { background: %1; }")
                      .arg(AppStyle::css(MomentsTheme::feedBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new MomentsTitleBar(QStringLiteral("动态"), router, this);
    auto *camera = new QToolButton;
    camera->setObjectName(QStringLiteral("momentsCompose"));
    camera->setToolTip(QStringLiteral("发布动态"));
    camera->setAccessibleName(QStringLiteral("发布动态"));
    camera->setAutoRaise(true);
    camera->setCursor(Qt::PointingHandCursor);
    camera->setIcon(MomentIcons::icon(MomentIcons::Kind::camera, MomentsTheme::headerIcon,
                                      AppTheme::light.textPrimary));
    bar->setAction(camera);
    layout->addWidget(bar);
    pane_ = new MomentFeedPane(state_);
    pane_->setShowsEndLine(true);
    layout->addWidget(pane_, 1);
    connect(camera, &QToolButton::clicked, this, &MomentsFeedPage::compose);
    connect(pane_, &MomentFeedPane::publishRequested, this, &MomentsFeedPage::compose);

    state_->bindLive();
    pane_->reload();
    // After the first frame, as the user sees the feed.
    QPointer<SocialBadgesState> seen(badges);
    QTimer::singleShot(0, this, [seen] {
        if (seen) {
            seen->clearNewMoments();
        }
    });
}

void MomentsFeedPage::compose() {
    if (!router_) {
        return;
    }
    auto run = [](QPointer<MomentsFeedPage> self, QPointer<Router> router) -> QCoro::Task<> {
        QString location = QStringLiteral("/moments/publish");
        co_await router->push(std::move(location));
        if (self) {
            self->pane_->reload();
        }
    };
    startDetached(run(QPointer<MomentsFeedPage>(this), QPointer<Router>(router_)), "[moments] ");
}

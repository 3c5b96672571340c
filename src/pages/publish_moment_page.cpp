#include "pages/publish_moment_page.h"

#include "pages/moments_title_bar.h"
#include "router.h"
#include "state/moment_composer_state.h"
#include "theme/app_style.h"
#include "theme/moments_theme.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/moment_composer_form.h"
#include "widgets/notice.h"

#include <QPointer>
#include <QVBoxLayout>

PublishMomentPage::PublishMomentPage(Router *router, QWidget *parent)
    : QWidget(parent), router_(router), state_(new MomentComposerState(this)) {
    setObjectName(QStringLiteral("publishMomentPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#publishMomentPage { background: %1; }")
                      .arg(AppStyle::css(AppTheme::light.surface)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new MomentsTitleBar(QStringLiteral("发布"), router, this);
    publish_ = new BusyButton(QStringLiteral("发布"));
    publish_->setObjectName(QStringLiteral("publishSend"));
    publish_->setAccessibleName(QStringLiteral("发布"));
    publish_->setCompact(MomentsTheme::barButtonHeight);
    bar->setAction(publish_);
    layout->addWidget(bar);
    form_ = new MomentComposerForm(state_, QStringLiteral("这一刻的想法..."));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addWidget(form_);
    body->addStretch(1);
    layout->addLayout(body, 1);

    connect(publish_, &QPushButton::clicked, this, &PublishMomentPage::publish);
    connect(form_, &MomentComposerForm::noticeRequested, this,
            [this](const QString &text) { Notice::show(this, text, Notice::timings().phoneMs); });
    connect(state_, &MomentComposerState::failed, this,
            [this](const QString &text) { Notice::show(this, text, Notice::timings().phoneMs); });
    connect(state_, &MomentComposerState::changed, this, [this] {
        publish_->setBusy(state_->posting());
        publish_->setEnabled(!state_->posting());  // again after a cancel or a failure
    });
    connect(state_, &MomentComposerState::published, this, [this] {
        if (router_) {
            router_->pop(true);
        }
    });
    form_->textEdit()->setFocus();
}

void PublishMomentPage::publish() {
    startDetached(state_->publish(), "[moments] ");
}

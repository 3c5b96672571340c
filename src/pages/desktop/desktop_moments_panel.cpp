#include "pages/desktop/desktop_moments_panel.h"

#include "pages/desktop/moment_publish_dialog.h"
#include "state/moments_feed_state.h"
#include "theme/app_style.h"
#include "theme/moment_icons.h"
#include "theme/moments_theme.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/moment_feed_view.h"
#include "widgets/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace M = MomentsTheme;

namespace {

QToolButton *headerButton(const char *name, MomentIcons::Kind kind, const QString &label,
                          const QString &keys) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("role", "icon");
    b->setIcon(MomentIcons::icon(kind, M::headerIcon, M::headerIconColor));
    b->setIconSize(QSize(M::headerIcon, M::headerIcon));
    b->setFixedSize(M::headerButton, M::headerButton);
    b->setToolTip(label + QStringLiteral(" (") + keys + QLatin1Char(')'));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

DesktopMomentsPanel::DesktopMomentsPanel(QWidget *parent)
    : QWidget(parent), state_(new MomentsFeedState(this)) {
    setObjectName(QStringLiteral("momentsPanel"));
    setAccessibleName(QStringLiteral("朋友圈"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#momentsPanel { background: %1; }").arg(AppStyle::css(M::feedBackground)));
    state_->bindLive();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("momentsHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#momentsHeader { background: %1; }")
                              .arg(AppStyle::css(M::headerBackground)));
    header->setFixedHeight(M::headerHeight);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(M::padding, 0, M::padding / 2, 0);
    auto *title = new QLabel(QStringLiteral("朋友圈"));
    title->setObjectName(QStringLiteral("momentsTitle"));
    AppStyle::setTextStyle(title, M::headerTitle);
    publish_ = headerButton("momentsPublish", MomentIcons::Kind::compose,
                            QStringLiteral("发布动态"), QStringLiteral("Ctrl+N"));
    refresh_ = headerButton("momentsRefresh", MomentIcons::Kind::refresh, QStringLiteral("刷新"),
                            QStringLiteral("F5"));
    hl->addWidget(title);
    hl->addStretch(1);
    hl->addWidget(publish_);
    hl->addWidget(refresh_);
    layout->addWidget(header);

    pane_ = new MomentFeedPane(state_);
    layout->addWidget(pane_, 1);

    connect(publish_, &QToolButton::clicked, this, &DesktopMomentsPanel::openPublishDialog);
    connect(pane_, &MomentFeedPane::publishRequested, this,
            &DesktopMomentsPanel::openPublishDialog);
    connect(refresh_, &QToolButton::clicked, this, &DesktopMomentsPanel::reload);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &DesktopMomentsPanel::reload);
    auto *compose = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    compose->setContext(Qt::WidgetWithChildrenShortcut);
    connect(compose, &QShortcut::activated, this, &DesktopMomentsPanel::openPublishDialog);
    connect(state_, &MomentsFeedState::busyChanged, this,
            [this] { refresh_->setEnabled(!state_->loading()); });
}

void DesktopMomentsPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Chosen again: read afresh, the way the tab opens.
    if (!state_->loading()) {
        reload();
    }
}

void DesktopMomentsPanel::reload() {
    pane_->reload();
}

void DesktopMomentsPanel::openPublishDialog() {
    auto *dialog = new MomentPublishDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &MomentPublishDialog::published, this, [this] {
        Notice::show(this, QStringLiteral("已发布"));
        pane_->feed()->scrollToTop();
        reload();
    });
    dialog->open();
}

#include "pages/page_frame.h"

#include "router.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PageFrame::PageFrame(const QString &title, Router *router, QWidget *parent)
    : QWidget(parent), router_(router) {
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::light.pageBackground);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("pageBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(DesktopTheme::panelHeaderHeight);
    bar->setStyleSheet(QStringLiteral("#pageBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(AppStyle::css(AppTheme::light.appBarBackground),
                                AppStyle::css(AppTheme::light.appBarHairlineColor)));
    bar_ = new QHBoxLayout(bar);
    bar_->setContentsMargins(8, 0, 8, 0);
    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAccessibleName(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setIcon(DesktopIcons::icon(DesktopIcons::Kind::back, 20, AppTheme::light.textPrimary));
    back_->setFixedSize(32, 32);
    connect(back_, &QToolButton::clicked, this, &PageFrame::goBack);
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(title_, AppTheme::light.appBarTitle);
    endSpacer_ = new QWidget;
    endSpacer_->setFixedSize(32, 32);
    bar_->addWidget(back_);
    bar_->addWidget(title_, 1);
    bar_->addWidget(endSpacer_);
    layout->addWidget(bar);

    auto *content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    layout->addWidget(content, 1);
}

QToolButton *PageFrame::addAction(const QIcon &icon, const QString &tip, const char *name) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(32, 32);
    endSpacer_->hide();
    bar_->addWidget(b);
    return b;
}

void PageFrame::goBack() {
    if (!router_) {
        return;
    }
    if (router_->depth() > 1) {
        router_->pop();
    } else {
        router_->go(QStringLiteral("/home"));
    }
}

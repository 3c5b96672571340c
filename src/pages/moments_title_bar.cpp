#include "pages/moments_title_bar.h"

#include "router.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

MomentsTitleBar::MomentsTitleBar(const QString &title, Router *router, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("momentsTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(DesktopTheme::panelHeaderHeight);
    setStyleSheet(
        QStringLiteral("#momentsTitleBar { background: %1; border-bottom: 1px solid %2; }")
            .arg(AppStyle::css(AppTheme::light.appBarBackground),
                 AppStyle::css(AppTheme::light.appBarHairlineColor)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(QStringLiteral("返回"));
    back_->setAccessibleName(QStringLiteral("返回"));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setIcon(DesktopIcons::icon(DesktopIcons::Kind::back, 20, AppTheme::light.textPrimary));
    QPointer<Router> r(router);
    connect(back_, &QToolButton::clicked, this, [r] {
        if (r) {
            r->pop();
        }
    });
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("momentsTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(title_, AppTheme::light.appBarTitle);
    spacer_ = new QWidget;
    spacer_->setFixedWidth(back_->sizeHint().width());
    row->addWidget(back_);
    row->addWidget(title_, 1);
    row->addWidget(spacer_);
}

void MomentsTitleBar::setTitle(const QString &title) {
    title_->setText(title);
}

void MomentsTitleBar::setAction(QWidget *action) {
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->removeWidget(spacer_);
    spacer_->deleteLater();
    spacer_ = action;
    row->addWidget(action);
}

#include "pages/desktop/chat_jump_line.h"

#include "theme/app_style.h"
#include "theme/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace T = DesktopTheme;

ChatJumpLine::ChatJumpLine(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatJumpLine"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(T::findBarHeight);
    setStyleSheet(QStringLiteral("#chatJumpLine { background: %1; border-bottom: 1px solid %2; }")
                      .arg(AppStyle::css(T::panelBackground), AppStyle::css(T::searchFill)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(T::panelPadding, 0, T::panelPadding / 2, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("chatJumpProgress"));
    AppStyle::setTextStyle(label_, T::resultDetail);
    row->addWidget(label_, 1);
    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("chatJumpCancel"));
    cancel_->setText(QStringLiteral("取消"));
    cancel_->setToolTip(QStringLiteral("停止加载 (Esc)"));
    cancel_->setAccessibleName(QStringLiteral("取消加载"));
    cancel_->setAutoRaise(true);
    row->addWidget(cancel_);
    connect(cancel_, &QToolButton::clicked, this, &ChatJumpLine::cancelled);
    setFetched(0);
    hide();
}

void ChatJumpLine::setFetched(int messages) {
    label_->setText(QStringLiteral("正在加载聊天记录… 已加载 %1 条").arg(messages));
    label_->setAccessibleName(label_->text());
}

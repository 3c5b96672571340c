#include "widgets/desktop_title_bar.h"

#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace T = DesktopTheme;
using DesktopIcons::Kind;

namespace {

QToolButton *titleButton(const char *name, const QString &tip, Kind icon) {
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFixedSize(T::titleButtonWidth, T::titleBarHeight);
    b->setIconSize(QSize(T::titleButtonIcon, T::titleButtonIcon));
    b->setIcon(DesktopIcons::icon(icon, T::titleButtonIcon, T::titleButtonIconColor));
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

DesktopTitleBar::DesktopTitleBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(T::titleBarHeight);
    setStyleSheet(
        QStringLiteral("#desktopTitleBar { background: %1; border-bottom: 1px solid %2; }"
                       "#desktopTitleBar QToolButton { border: none; background: transparent; }"
                       "#desktopTitleBar QToolButton:hover { background: %3; }"
                       "#desktopTitleBar QToolButton#titleClose:hover { background: %4; }")
            .arg(AppStyle::css(T::titleBarBackground), AppStyle::css(T::titleBarLine),
                 AppStyle::css(T::titleButtonHover), AppStyle::css(T::closeButtonHover)));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(T::panelPadding, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("汀语"));
    title->setObjectName(QStringLiteral("titleText"));
    AppStyle::setTextStyle(title, T::titleBarText);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title);
    layout->addStretch(1);

    min_ = titleButton("titleMinimise", QStringLiteral("最小化"), Kind::minimise);
    max_ = titleButton("titleMaximise", QStringLiteral("最大化"), Kind::maximise);
    close_ = titleButton("titleClose", QStringLiteral("关闭到托盘"), Kind::close);
    close_->installEventFilter(this);
    layout->addWidget(min_);
    layout->addWidget(max_);
    layout->addWidget(close_);

    connect(min_, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(max_, &QToolButton::clicked, this, &DesktopTitleBar::_toggleMaximised);
    connect(close_, &QToolButton::clicked, this, [this] { window()->close(); });
}

void DesktopTitleBar::syncMaximised() {
    maximised_ = window()->isMaximized();
    const QString tip = maximised_ ? QStringLiteral("还原") : QStringLiteral("最大化");
    max_->setToolTip(tip);
    max_->setAccessibleName(tip);
    max_->setIcon(DesktopIcons::icon(maximised_ ? Kind::restore : Kind::maximise,
                                     T::titleButtonIcon, T::titleButtonIconColor));
}

void DesktopTitleBar::_toggleMaximised() {
    QWidget *w = window();
    if (w->isMaximized()) {
        w->showNormal();
    } else {
        w->showMaximized();
    }
    // The window manager answers later; read the state when it has.
    syncMaximised();
}

void DesktopTitleBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QWidget *w = window();
    if (w != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
    syncMaximised();
}

bool DesktopTitleBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        syncMaximised();
    } else if (watched == close_) {
        // White cross on the red hover.
        if (event->type() == QEvent::Enter) {
            close_->setIcon(DesktopIcons::icon(Kind::close, T::titleButtonIcon, Qt::white));
        } else if (event->type() == QEvent::Leave) {
            close_->setIcon(
                DesktopIcons::icon(Kind::close, T::titleButtonIcon, T::titleButtonIconColor));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopTitleBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        if (QWindow *handle = window()->windowHandle()) {
            // Failures (no window manager support) leave the window where it is.
            handle->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DesktopTitleBar::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _toggleMaximised();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

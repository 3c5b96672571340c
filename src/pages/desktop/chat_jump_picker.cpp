#include "pages/desktop/chat_jump_picker.h"

#include "theme/app_theme.h"
#include "utils/time_display.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

ChatJumpPicker::ChatJumpPicker(QWidget *parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("chatJumpPicker"));
    setAccessibleName(QStringLiteral("按日期查找"));
    setFrameShape(QFrame::StyledPanel);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("chatJumpCalendar"));
    calendar_->setAccessibleName(QStringLiteral("选择日期"));
    calendar_->setToolTip(QStringLiteral("方向键选择日期，回车跳转"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // The month bar and the chosen day in the app's accent.
    QPalette colours = calendar_->palette();
    colours.setColor(QPalette::Highlight, AppTheme::light.accent);
    calendar_->setPalette(colours);
    // The calendar's own parts are named for screen readers too.
    const std::pair<const char *, QString> parts[] = {
        {"qt_calendar_prevmonth", QStringLiteral("上个月")},
        {"qt_calendar_nextmonth", QStringLiteral("下个月")},
        {"qt_calendar_monthbutton", QStringLiteral("选择月份")},
        {"qt_calendar_yearbutton", QStringLiteral("选择年份")},
        {"qt_calendar_yearedit", QStringLiteral("年份")},
        {"qt_calendar_calendarview", QStringLiteral("日期")},
    };
    for (const auto &[name, text] : parts) {
        if (auto *w = calendar_->findChild<QWidget *>(QLatin1String(name))) {
            w->setAccessibleName(text);
            w->setToolTip(text);
        }
    }
    col->addWidget(calendar_);
    first_ = new QPushButton(QStringLiteral("回到第一条消息"), this);
    first_->setObjectName(QStringLiteral("chatJumpFirst"));
    first_->setAccessibleName(QStringLiteral("回到第一条消息"));
    first_->setToolTip(QStringLiteral("跳到这个聊天的第一条消息"));
    first_->setAutoDefault(false);
    col->addWidget(first_);

    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) {
        hide();
        Q_EMIT dayPicked(displayDayStartMs(date));
    });
    connect(first_, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT firstPicked();
    });
}

void ChatJumpPicker::popup(QWidget *anchor, QDate selected, std::optional<QDate> first) {
    const QDate today = displayDayOf(TimeDisplay::nowMs());
    calendar_->setMaximumDate(today);
    calendar_->setMinimumDate(first && *first <= today ? *first : QDate(1970, 1, 1));
    calendar_->setSelectedDate(selected.isValid() ? selected : today);
    adjustSize();
    if (anchor) {
        // Below the anchor, right edges aligned, kept on its screen.
        QPoint at = anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height()));
        if (const QScreen *screen = anchor->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
            if (at.y() + height() > room.bottom()) {
                at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
            }
        }
        move(at);
    }
    show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void ChatJumpPicker::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

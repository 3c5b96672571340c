#include "pages/desktop/chat_find_bar.h"

#include "state/chat_find.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace T = DesktopTheme;

namespace {

QToolButton *iconButton(QWidget *parent, DesktopIcons::Kind kind, const QString &name,
                        const char *objectName) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(DesktopIcons::icon(kind, T::searchIcon, AppTheme::light.textPrimary));
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

ChatFindBar::ChatFindBar(ChatFind *find, QWidget *parent) : QWidget(parent), find_(find) {
    setObjectName(QStringLiteral("chatFindBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(T::findBarHeight);
    setStyleSheet(QStringLiteral("#chatFindBar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(AppStyle::css(T::panelBackground), AppStyle::css(T::searchFill)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(T::panelPadding, 0, T::panelPadding / 2, 0);
    row->setSpacing(4);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("chatFindField"));
    field_->setPlaceholderText(QStringLiteral("查找聊天记录"));
    field_->setAccessibleName(QStringLiteral("查找聊天记录"));
    field_->setClearButtonEnabled(true);
    field_->setFixedHeight(T::searchHeight);
    field_->addAction(
        DesktopIcons::icon(DesktopIcons::Kind::search, T::searchIcon, AppTheme::light.textFaint),
        QLineEdit::LeadingPosition);
    field_->setStyleSheet(
        QStringLiteral("QLineEdit#chatFindField { min-height: %1px; max-height: %1px;"
                       " padding: 0 4px; border-radius: %2px; background: %3; }")
            .arg(T::searchHeight - 2 * AppTheme::light.fieldBorderWidth)
            .arg(T::searchRadius)
            .arg(AppStyle::css(T::searchFill)));
    field_->installEventFilter(this);
    row->addWidget(field_, 1);

    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("chatFindPosition"));
    AppStyle::setTextStyle(position_, T::resultDetail);
    row->addWidget(position_);
    previous_ = iconButton(this, DesktopIcons::Kind::chevronUp, QStringLiteral("上一条"),
                           "chatFindPrevious");
    next_ =
        iconButton(this, DesktopIcons::Kind::chevronDown, QStringLiteral("下一条"), "chatFindNext");
    close_ =
        iconButton(this, DesktopIcons::Kind::close, QStringLiteral("关闭查找"), "chatFindClose");
    date_ = iconButton(this, DesktopIcons::Kind::calendar, QStringLiteral("按日期查找"),
                       "chatFindDate");
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(date_);
    row->addWidget(close_);

    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString &t) { find_->setQuery(t); });
    connect(previous_, &QToolButton::clicked, find_, &ChatFind::previous);
    connect(next_, &QToolButton::clicked, find_, &ChatFind::next);
    connect(date_, &QToolButton::clicked, this, &ChatFindBar::dateRequested);
    connect(close_, &QToolButton::clicked, this, [this] {
        hide();
        Q_EMIT closed();
    });
    connect(find_, &ChatFind::currentChanged, this, &ChatFindBar::_sync);
    _sync();
    hide();
}

void ChatFindBar::open(const QString &text) {
    show();
    if (!text.isEmpty() && text != field_->text()) {
        field_->setText(text);
    }
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void ChatFindBar::_sync() {
    position_->setText(find_->positionText());
    position_->setAccessibleName(position_->text());
    previous_->setEnabled(find_->current() >= 0 && find_->current() + 1 < find_->count());
    next_->setEnabled(find_->current() > 0);
}

bool ChatFindBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (key->modifiers() & Qt::ShiftModifier) {
                    find_->next();
                } else {
                    find_->previous();
                }
                return true;
            case Qt::Key_Up:
                find_->previous();
                return true;
            case Qt::Key_Down:
                find_->next();
                return true;
            case Qt::Key_D:
                if (key->modifiers() & Qt::AltModifier) {
                    Q_EMIT dateRequested();
                    return true;
                }
                break;
            case Qt::Key_Escape:
                hide();
                Q_EMIT closed();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

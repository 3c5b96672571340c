#include "widgets/notice.h"

#include "theme/app_style.h"

#include <QAccessible>
#include <QEvent>

namespace {
const char *const kNoticeName = "notice";
}

NoticeTimings &Notice::timings() {
    static NoticeTimings t;
    return t;
}

Notice::Notice(QWidget *window, const QString &text, int ms) : QLabel(text, window) {
    setObjectName(QString::fromLatin1(kNoticeName));
    setAccessibleName(text);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(AppStyle::font({AppTheme::noticeTextSize, QFont::Normal, AppTheme::noticeText}));
    setStyleSheet(
        QStringLiteral("QLabel#notice { background: %1; color: %2; border-radius: %3px;"
                       " padding: %4px %5px; }")
            .arg(AppStyle::css(AppTheme::noticeBackground), AppStyle::css(AppTheme::noticeText))
            .arg(AppTheme::noticeRadius)
            .arg(AppTheme::noticePaddingV)
            .arg(AppTheme::noticePaddingH));
    window->installEventFilter(this);

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QObject::deleteLater);
    timer_.start(ms);

    place();
    QLabel::show();
    raise();
    // Screen readers announce the message like a status line.
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

Notice *Notice::current(QWidget *anyWidgetInWindow) {
    if (!anyWidgetInWindow) {
        return nullptr;
    }
    QWidget *window = anyWidgetInWindow->window();
    for (auto *n : window->findChildren<Notice *>(QString::fromLatin1(kNoticeName),
                                                  Qt::FindDirectChildrenOnly)) {
        if (n->timer_.isActive()) {
            return n;
        }
    }
    return nullptr;
}

Notice *Notice::show(QWidget *anyWidgetInWindow, const QString &text, int ms) {
    if (!anyWidgetInWindow) {
        return nullptr;
    }
    QWidget *window = anyWidgetInWindow->window();
    if (Notice *old = current(window)) {
        old->timer_.stop();
        old->hide();
        old->deleteLater();
    }
    return new Notice(window, text, ms < 0 ? timings().desktopMs : ms);
}

void Notice::place() {
    QWidget *window = parentWidget();
    const int maxWidth =
        qMin(AppTheme::noticeMaxWidth, window->width() - 2 * AppTheme::noticePaddingH);
    setMaximumWidth(qMax(maxWidth, 0));
    adjustSize();
    const int x = (window->width() - width()) / 2;
    const int y = window->height() - height() - AppTheme::noticeBottomMargin;
    move(qMax(x, 0), qMax(y, 0));
}

bool Notice::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

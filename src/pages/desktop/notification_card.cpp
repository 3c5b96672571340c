#include "pages/desktop/notification_card.h"

#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace T = DesktopTheme;

NotificationCard::NotificationCard(qint64 id, const QString &title, const QString &body,
                                   QWidget *parent)
    : QWidget(parent), id_(id), title_(title), body_(body) {
    setObjectName(QStringLiteral("notifCard"));
    setFixedWidth(T::cardWidth);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setAccessibleDescription(body);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(T::cardStripe + T::cardPadding, T::cardPadding, T::cardPadding / 2,
                            T::cardPadding);
    row->setSpacing(T::cardPadding / 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("notifTitle"));
    AppStyle::setTextStyle(titleLabel, T::cardTitle);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    bodyLabel_ = new QLabel;
    bodyLabel_->setObjectName(QStringLiteral("notifBody"));
    AppStyle::setTextStyle(bodyLabel_, T::cardBody);
    bodyLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int bodyWidth =
        T::cardWidth - T::cardStripe - T::cardPadding * 2 - T::cardPadding / 2 - 20;
    QString oneLine = body;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    bodyLabel_->setText(bodyLabel_->fontMetrics().elidedText(oneLine, Qt::ElideRight, bodyWidth));
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel_);
    row->addLayout(texts, 1);

    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("notifClose"));
    close_->setToolTip(QStringLiteral("关闭"));
    close_->setAccessibleName(QStringLiteral("关闭"));
    close_->setAutoRaise(true);
    close_->setFixedSize(20, 20);
    close_->setIcon(DesktopIcons::icon(DesktopIcons::Kind::close, 10, T::cardBody.color));
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, &NotificationCard::closeClicked);
    adjustSize();
}

void NotificationCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), T::cardRadius, T::cardRadius);
    p.fillPath(shape, T::cardBackground);
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, T::cardStripe, height()), AppTheme::light.accent);
}

void NotificationCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NotificationCard::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT tapped();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

NotifTimings &DesktopNotifOverlay::timings() {
    static NotifTimings t;
    return t;
}

DesktopNotifOverlay::DesktopNotifOverlay(QWidget *host) : QObject(host), host_(host) {
    setObjectName(QStringLiteral("desktopNotifOverlay"));
    host->installEventFilter(this);
}

DesktopNotifOverlay *DesktopNotifOverlay::of(QWidget *w) {
    for (QObject *o = w; o; o = o->parent()) {
        if (auto *overlay = o->findChild<DesktopNotifOverlay *>(
                QStringLiteral("desktopNotifOverlay"), Qt::FindDirectChildrenOnly)) {
            return overlay;
        }
    }
    return nullptr;
}

QList<NotificationCard *> DesktopNotifOverlay::cards() const {
    QList<NotificationCard *> out;
    for (const auto &c : cards_) {
        if (c) {
            out << c;
        }
    }
    return out;
}

qint64 DesktopNotifOverlay::show(const QString &body, std::function<void()> onTap,
                                 const QString &title) {
    const qint64 id = QDateTime::currentMSecsSinceEpoch();
    if (!host_) {
        return id;
    }
    auto *card = new NotificationCard(id, title, body, host_);
    cards_.append(card);
    QPointer<DesktopNotifOverlay> self(this);
    connect(card, &NotificationCard::closeClicked, this, [this, id] { dismiss(id); });
    connect(card, &NotificationCard::tapped, this, [self, id, onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
        if (self) {
            self->dismiss(id);
        }
    });

    auto *fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.0);
    card->setGraphicsEffect(fade);
    auto *anim = new QPropertyAnimation(fade, "opacity", card);
    anim->setDuration(timings().fadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // One effect per widget: the shadow comes once the fade is over.
    connect(anim, &QPropertyAnimation::finished, card, [card] {
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(T::cardShadowBlur);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 80));
        card->setGraphicsEffect(shadow);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);

    _layout();
    card->show();
    card->raise();
    QTimer::singleShot(timings().cardMs, this, [this, id] { dismiss(id); });
    return id;
}

void DesktopNotifOverlay::dismiss(qint64 id) {
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!*it || (*it)->id() == id) {
            if (*it) {
                (*it)->hide();
                (*it)->deleteLater();
            }
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    _layout();
}

void DesktopNotifOverlay::_layout() {
    if (!host_) {
        return;
    }
    int y = T::cardMargin;
    for (const auto &c : cards_) {
        if (!c) {
            continue;
        }
        c->adjustSize();
        c->move(host_->width() - T::cardMargin - c->width(), y);
        c->raise();
        y += c->height() + T::cardSpacing;
    }
}

bool DesktopNotifOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        _layout();
    }
    return QObject::eventFilter(watched, event);
}

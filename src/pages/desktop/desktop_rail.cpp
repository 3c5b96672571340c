#include "pages/desktop/desktop_rail.h"

#include "services/image_cache.h"
#include "services/upload_service.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "widgets/avatar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace T = DesktopTheme;
using DesktopIcons::Kind;

// The user's picture, or the nickname's letter on the accent colour.
class RailAvatar : public QWidget {
public:
    explicit RailAvatar(DesktopRail *rail) : QWidget(rail), rail_(rail) {
        setObjectName(QStringLiteral("railAvatar"));
        setFixedSize(T::railAvatarRadius * 2, T::railAvatarRadius * 2);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("个人信息"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            Q_EMIT rail_->profileRequested();
        }
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            Q_EMIT rail_->profileRequested();
            return;
        }
        QWidget::keyPressEvent(e);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        if (!rail_->picture_.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QImage &img = rail_->picture_;
            const int s = qMin(img.width(), img.height());
            p.drawImage(QRectF(rect()), img,
                        QRectF((img.width() - s) / 2.0, (img.height() - s) / 2.0, s, s));
            return;
        }
        p.fillRect(rect(), AppTheme::light.accent);
        p.setPen(Qt::white);
        p.setFont(AppStyle::font({T::railAvatarLetter, QFont::Medium, Qt::white}));
        p.drawText(rect(), Qt::AlignCenter, rail_->avatarLetter());
    }

private:
    DesktopRail *rail_;
};

DesktopRailButton::DesktopRailButton(int outlined, int filled, const QString &tip, QWidget *parent)
    : QAbstractButton(parent), outlined_(outlined), filled_(filled), tip_(tip) {
    setToolTip(tip);
    setFixedSize(T::railTab, T::railTab);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    _syncAccessible();
}

QSize DesktopRailButton::sizeHint() const {
    return {T::railTab, T::railTab};
}

void DesktopRailButton::setActive(bool active) {
    if (active != active_) {
        active_ = active;
        update();
    }
}

QString DesktopRailButton::badgeText() const {
    if (count_ <= 0) {
        return {};
    }
    return count_ > 99 ? QStringLiteral("99+") : QString::number(count_);
}

void DesktopRailButton::setBadge(int count, bool dot) {
    if (count == count_ && dot == dot_) {
        return;
    }
    count_ = count;
    dot_ = dot;
    _syncAccessible();
    update();
}

void DesktopRailButton::_syncAccessible() {
    setAccessibleName(tip_);
    if (count_ > 0) {
        setAccessibleDescription(QStringLiteral("%1条未读").arg(badgeText()));
    } else if (dot_) {
        setAccessibleDescription(QStringLiteral("有新内容"));
    } else {
        setAccessibleDescription(QString());
    }
}

void DesktopRailButton::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DesktopRailButton::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DesktopRailButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (active_) {
        QColor fill = AppTheme::light.accent;
        fill.setAlphaF(float(T::railActiveOpacity));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box.adjusted(4, 4, -4, -4), 6, 6);
    } else if (hovered_ || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20));
        p.drawRoundedRect(box.adjusted(4, 4, -4, -4), 6, 6);
    }
    const Kind kind = Kind(active_ ? filled_ : outlined_);
    const QPixmap icon = DesktopIcons::pixmap(
        kind, T::railIcon, active_ ? T::railActive : T::railInactive, devicePixelRatioF());
    p.drawPixmap(QPointF((width() - T::railIcon) / 2.0, (height() - T::railIcon) / 2.0), icon);

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        QFont f = AppStyle::font({T::badgeTextSize, QFont::Medium, T::badgeText});
        const int w = qMax(T::badgeHeight, QFontMetrics(f).horizontalAdvance(badge) + 8);
        const QRectF pill(width() - w - 2, 2, w, T::badgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(T::badgeRed);
        p.drawRoundedRect(pill, T::badgeHeight / 2.0, T::badgeHeight / 2.0);
        p.setPen(T::badgeText);
        p.setFont(f);
        p.drawText(pill, Qt::AlignCenter, badge);
    } else if (dot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::badgeRed);
        p.drawEllipse(QPointF(width() - 12, 12), T::dotRadius, T::dotRadius);
    }
}

DesktopRail::DesktopRail(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopRail"));
    setFixedWidth(T::railWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, T::railMargin, 0, T::railMargin);
    layout->setSpacing(T::railSpacing);

    avatar_ = new RailAvatar(this);
    layout->addWidget(avatar_, 0, Qt::AlignHCenter);
    layout->addSpacing(T::railSpacing);

    auto add = [this](const char *name, Kind outlined, Kind filled, const QString &tip) {
        auto *b = new DesktopRailButton(int(outlined), int(filled), tip, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    tabs_ << add("tabChats", Kind::chats, Kind::chatsFilled, QStringLiteral("消息"))
          << add("tabContacts", Kind::contacts, Kind::contactsFilled, QStringLiteral("通讯录"))
          << add("tabMoments", Kind::moments, Kind::momentsFilled, QStringLiteral("朋友圈"))
          << add("tabSettings", Kind::settings, Kind::settingsFilled, QStringLiteral("设置"));
    newInstance_ = add("newInstance", Kind::newWindow, Kind::newWindow,
                       QStringLiteral("多开新窗口（登录另一个账号）"));

    for (int i = 0; i < 3; ++i) {
        layout->addWidget(tabs_[i], 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    layout->addWidget(newInstance_, 0, Qt::AlignHCenter);
    layout->addWidget(tabs_[3], 0, Qt::AlignHCenter);

    for (int i = 0; i < tabs_.size(); ++i) {
        connect(tabs_[i], &QAbstractButton::clicked, this,
                [this, i] { Q_EMIT tabChosen(DesktopTab(i)); });
    }
    connect(newInstance_, &QAbstractButton::clicked, this, &DesktopRail::newInstanceRequested);
    setTab(DesktopTab::chats);
}

DesktopRailButton *DesktopRail::button(DesktopTab tab) const {
    return tabs_.value(int(tab));
}

void DesktopRail::setTab(DesktopTab tab) {
    for (int i = 0; i < tabs_.size(); ++i) {
        tabs_[i]->setActive(i == int(tab));
    }
}

void DesktopRail::setBadges(int unread, int friendRequests, bool newMoments) {
    tabs_[int(DesktopTab::chats)]->setBadge(unread);
    tabs_[int(DesktopTab::contacts)]->setBadge(friendRequests);
    tabs_[int(DesktopTab::moments)]->setBadge(0, newMoments);
}

QString DesktopRail::avatarLetter() const {
    const QString initial = Avatar::initialOf(nickname_);
    return initial.isEmpty() ? QStringLiteral("U") : initial;
}

void DesktopRail::setProfile(const QString &avatarUrl, const QString &nickname) {
    nickname_ = nickname;
    // Says what a click does: it opens one's own profile.
    avatar_->setAccessibleName(QStringLiteral("个人信息 ") +
                               (nickname.isEmpty() ? QStringLiteral("我") : nickname));
    const QString url = avatarUrl.isEmpty() ? QString() : UploadService::resolve(avatarUrl);
    if (url != avatarUrl_) {
        avatarUrl_ = url;
        picture_ = QImage();
        const quint64 request = ++request_;
        if (url.startsWith(QLatin1String("http"))) {
            QPointer<DesktopRail> self(this);
            const int px = qRound(T::railAvatarRadius * 2 * devicePixelRatioF());
            ImageCache::instance().load(url, px).then([self, request](const QImage &img) {
                if (self && self->request_ == request) {
                    self->picture_ = img;
                    self->avatar_->update();
                }
            });
        }
    }
    avatar_->update();
}

void DesktopRail::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), T::railBackground);
}

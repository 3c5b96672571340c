#include "pages/desktop/desktop_settings_panel.h"

#include "pages/sign_out.h"
#include "router.h"
#include "services/image_cache.h"
#include "services/upload_service.h"
#include "state/auth_state.h"
#include "theme/app_style.h"
#include "theme/desktop_icons.h"
#include "theme/desktop_theme.h"
#include "theme/settings_icons.h"
#include "utils/async.h"
#include "widgets/avatar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace T = DesktopTheme;
using DesktopIcons::Kind;

namespace {

// A row that acts like a button: click, Return or Space.
class ClickRow : public QWidget {
public:
    explicit ClickRow(std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            onClick_();
        }
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            onClick_();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        if (underMouse() || hasFocus()) {
            QPainter(this).fillRect(rect(), T::rowHover);
        }
    }

private:
    std::function<void()> onClick_;
};

// The profile picture, or the nickname's letter on the accent colour.
class ProfileAvatar : public QWidget {
public:
    explicit ProfileAvatar(QWidget *parent) : QWidget(parent) {
        setFixedSize(T::profileAvatarRadius * 2, T::profileAvatarRadius * 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const QString &url, const QString &letter) {
        letter_ = letter;
        if (url != url_) {
            url_ = url;
            picture_ = QImage();
            const quint64 request = ++request_;
            if (url.startsWith(QLatin1String("http"))) {
                QPointer<ProfileAvatar> self(this);
                ImageCache::instance()
                    .load(url, qRound(width() * devicePixelRatioF()))
                    .then([self, request](const QImage &img) {
                        if (self && self->request_ == request) {
                            self->picture_ = img;
                            self->update();
                        }
                    });
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        if (!picture_.isNull()) {
            const int s = qMin(picture_.width(), picture_.height());
            p.drawImage(QRectF(rect()), picture_,
                        QRectF((picture_.width() - s) / 2.0, (picture_.height() - s) / 2.0, s, s));
            return;
        }
        p.fillRect(rect(), AppTheme::light.accent);
        p.setPen(Qt::white);
        p.setFont(AppStyle::font({T::profileAvatarLetter, QFont::Medium, Qt::white}));
        p.drawText(rect(), Qt::AlignCenter, letter_);
    }

private:
    QString url_;
    QString letter_;
    QImage picture_;
    quint64 request_ = 0;
};

QWidget *divider() {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppStyle::css(AppTheme::light.divider)));
    return line;
}

QLabel *chevron() {
    auto *c = new QLabel;
    c->setPixmap(DesktopIcons::pixmap(Kind::chevron, 16, AppTheme::light.textFaint));
    return c;
}

}  // namespace

DesktopSettingsPanel::DesktopSettingsPanel(AuthState &auth, Router *router, QWidget *parent)
    : QWidget(parent), auth_(auth), router_(router) {
    setObjectName(QStringLiteral("desktopSettingsPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopSettingsPanel { background: %1; }")
                      .arg(AppStyle::css(T::panelBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QLabel(QStringLiteral("设置"));
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setFixedHeight(T::panelHeaderHeight);
    header->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    header->setAttribute(Qt::WA_StyledBackground);
    AppStyle::setTextStyle(header, T::settingsHeader);
    header->setStyleSheet(
        header->styleSheet() +
        QStringLiteral("background: %1;").arg(AppStyle::css(T::settingsHeaderBackground)));
    layout->addWidget(header);

    QPointer<DesktopSettingsPanel> self(this);
    card_ = new ClickRow([self] {
        if (self && self->router_) {
            startDetached(self->router_->push(QStringLiteral("/me/edit")), "[settings] ");
        }
    });
    card_->setObjectName(QStringLiteral("profileCard"));
    auto *cardRow = new QHBoxLayout(card_);
    cardRow->setContentsMargins(T::panelPadding, T::panelPadding * 2, T::panelPadding,
                                T::panelPadding * 2);
    avatar_ = new ProfileAvatar(card_);
    cardRow->addWidget(avatar_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("profileName"));
    AppStyle::setTextStyle(name_, T::profileName);
    xid_ = new QLabel;
    xid_->setObjectName(QStringLiteral("profileXid"));
    AppStyle::setTextStyle(xid_, T::profileXid);
    texts->addWidget(name_);
    texts->addWidget(xid_);
    cardRow->addLayout(texts, 1);
    cardRow->addWidget(chevron());
    layout->addWidget(card_);

    layout->addWidget(divider());
    // Each row opens its screen over the shell.
    auto item = [&](const char *name, const QString &label, const QPixmap &icon,
                    const QString &route) {
        auto *row = new ClickRow([self, route] {
            if (self && self->router_) {
                startDetached(self->router_->push(route), "[settings] ");
            }
        });
        row->setObjectName(QString::fromLatin1(name));
        row->setAccessibleName(label);
        row->setToolTip(label);
        row->setFixedHeight(T::settingsItemHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
        auto *glyph = new QLabel;
        glyph->setPixmap(icon);
        line->addWidget(glyph);
        auto *text = new QLabel(label);
        AppStyle::setTextStyle(text, AppTheme::light.bodyMedium);
        line->addWidget(text, 1);
        line->addWidget(chevron());
        layout->addWidget(row);
        layout->addWidget(divider());
        items_.insert(route, row);
        return row;
    };
    const QColor glyph = AppTheme::light.textSecondary;
    using SK = SettingsIcons::Kind;
    item("notificationsItem", QStringLiteral("消息通知"),
         SettingsIcons::pixmap(SK::bell, 18, glyph), QStringLiteral("/settings/notifications"));
    item("privacyItem", QStringLiteral("隐私防护"), SettingsIcons::pixmap(SK::shield, 18, glyph),
         QStringLiteral("/settings/privacy"));
    general_ =
        item("generalItem", QStringLiteral("通用"), DesktopIcons::pixmap(Kind::tune, 18, glyph),
             QStringLiteral("/settings/general"));
    item("accountSecurityItem", QStringLiteral("账号与安全"),
         SettingsIcons::pixmap(SK::key, 18, glyph), QStringLiteral("/settings/account-security"));
    item("debugItem", QStringLiteral("调试信息"), SettingsIcons::pixmap(SK::bug, 18, glyph),
         QStringLiteral("/settings/debug"));

    layout->addSpacing(T::panelPadding * 2);
    logout_ = new QPushButton(QStringLiteral("退出登录"));
    logout_->setObjectName(QStringLiteral("logoutButton"));
    logout_->setFixedHeight(T::logoutHeight);
    logout_->setCursor(Qt::PointingHandCursor);
    logout_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1;"
                       " border-radius: %2px; }"
                       "QPushButton:hover { background: rgba(250,81,81,0.08); }")
            .arg(AppStyle::css(AppTheme::danger))
            .arg(AppTheme::light.buttonRadius));
    auto *logoutRow = new QHBoxLayout;
    logoutRow->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    logoutRow->addWidget(logout_);
    layout->addLayout(logoutRow);
    layout->addStretch(1);
    connect(logout_, &QPushButton::clicked, this, &DesktopSettingsPanel::_logout);

    connect(&auth_, &AuthState::changed, this, &DesktopSettingsPanel::_rebuild);
    _rebuild();
}

QString DesktopSettingsPanel::nameText() const {
    return name_->text();
}

QString DesktopSettingsPanel::xidText() const {
    return xid_->isVisible() || !xid_->isHidden() ? xid_->text() : QString();
}

QString DesktopSettingsPanel::avatarLetter() const {
    const QString initial = Avatar::initialOf(auth_.nickname().value_or(QString()));
    return initial.isEmpty() ? QStringLiteral("U") : initial;
}

void DesktopSettingsPanel::_rebuild() {
    const QString nickname = auth_.nickname().value_or(QString());
    name_->setText(nickname);
    const QString xid = auth_.xid().value_or(QString());
    xid_->setText(xid.isEmpty() ? QString() : QStringLiteral("汀语号: ") + xid);
    xid_->setHidden(xid.isEmpty());
    const QString url = auth_.avatarUrl().value_or(QString());
    static_cast<ProfileAvatar *>(avatar_)->set(
        url.isEmpty() ? QString() : UploadService::resolve(url), avatarLetter());
    card_->setAccessibleName(nickname.isEmpty() ? QStringLiteral("个人资料")
                                                : QStringLiteral("个人资料 ") + nickname);
}

void DesktopSettingsPanel::_logout() {
    startDetached(confirmSignOut(QPointer<QWidget>(this), &auth_, QPointer<Router>(router_)),
                  "[settings] ");
}

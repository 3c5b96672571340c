#include "pages/desktop/desktop_p2p_settings.h"

#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "theme/desktop_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice.h"
#include "widgets/painted_avatar.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace C = ContactsTheme;
namespace T = DesktopTheme;

namespace {

constexpr const char *kTag = "[contacts] ";

// The round picture of the friend.
class ProfileAvatar : public QWidget {
public:
    explicit ProfileAvatar(QWidget *parent) : QWidget(parent), painter_(this) {
        setFixedSize(C::settingsAvatar, C::settingsAvatar);
    }
    void set(QString url, QString name, QString seed) {
        url_ = std::move(url);
        name_ = std::move(name);
        seed_ = std::move(seed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        painter_.draw(p, QRectF(rect()), url_, name_, seed_, PaintedAvatar::Shape::circle);
    }

private:
    PaintedAvatar painter_;
    QString url_;
    QString name_;
    QString seed_;
};

// A full-width row that acts at once; destructive ones read red.
QPushButton *rowButton(const QString &text, const char *name, const QColor &colour) {
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(C::settingsRowHeight);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0 4px;"
                                    " border: none; background: transparent; }"
                                    "QPushButton:hover, QPushButton:focus { background: %2; }")
                         .arg(AppStyle::css(colour), AppStyle::css(T::rowHover)));
    return b;
}

QPushButton *dangerButton(const QString &text, const char *name) {
    return rowButton(text, name, AppTheme::danger);
}

// A row with its name at the start and the switch at the end.
QCheckBox *switchRow(const QString &text, const char *name, QVBoxLayout *into) {
    auto *row = new QWidget;
    row->setFixedHeight(C::settingsRowHeight);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 4, 0);
    auto *label = new QLabel(text);
    AppStyle::setTextStyle(label, AppTheme::light.bodyMedium);
    auto *c = new QCheckBox;
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(text);
    c->setCursor(Qt::PointingHandCursor);
    label->setBuddy(c);
    l->addWidget(label, 1);
    l->addWidget(c);
    into->addWidget(row);
    return c;
}

}  // namespace

DesktopP2PSettings::DesktopP2PSettings(QString peerId, QString conversationKey,
                                       ContactsState &contacts, ConversationState &conversations,
                                       std::function<void()> closeChat, QWidget *parent)
    : QWidget(parent)
    , peerId_(std::move(peerId))
    , key_(std::move(conversationKey))
    , contacts_(contacts)
    , conversations_(conversations)
    , closeChat_(std::move(closeChat)) {
    setObjectName(QStringLiteral("p2pSettings"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#p2pSettings { background: %1; border-left: 1px solid %2; }")
            .arg(AppStyle::css(AppTheme::light.surface), AppStyle::css(AppTheme::light.divider)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("聊天设置"));
    header->setObjectName(QStringLiteral("p2pSettingsTitle"));
    header->setFixedHeight(T::panelHeaderHeight);
    header->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    AppStyle::setTextStyle(header, T::panelHeader);
    outer->addWidget(header);

    stack_ = new QStackedWidget;
    auto *spinPage = new QWidget;
    auto *spl = new QVBoxLayout(spinPage);
    auto *ring = new ProgressRing(spinPage, AppTheme::light.accent);
    ring->setObjectName(QStringLiteral("p2pSettingsSpinner"));
    ring->setFixedSize(24, 24);
    spl->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(spinPage);

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(T::panelPadding, T::panelPadding, T::panelPadding, T::panelPadding);
    col->setSpacing(4);
    avatar_ = new ProfileAvatar(content);
    col->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("p2pName"));
    name_->setAlignment(Qt::AlignCenter);
    AppStyle::setTextStyle(name_, AppTheme::light.titleSmall);
    xid_ = new QLabel;
    xid_->setObjectName(QStringLiteral("p2pXid"));
    xid_->setAlignment(Qt::AlignCenter);
    xid_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppStyle::setTextStyle(xid_, AppTheme::light.labelMedium);
    signature_ = new QLabel;
    signature_->setObjectName(QStringLiteral("p2pSignature"));
    signature_->setAlignment(Qt::AlignCenter);
    signature_->setWordWrap(true);
    AppStyle::setTextStyle(signature_, AppTheme::light.labelSmall);
    col->addWidget(name_);
    col->addWidget(xid_);
    col->addWidget(signature_);
    col->addSpacing(12);

    auto *remarkLabel = new QLabel(QStringLiteral("设置备注"));
    AppStyle::setTextStyle(remarkLabel, AppTheme::light.labelMedium);
    col->addWidget(remarkLabel);
    auto *remarkRow = new QHBoxLayout;
    remark_ = new QLineEdit;
    remark_->setObjectName(QStringLiteral("remarkField"));
    remark_->setPlaceholderText(QStringLiteral("为好友设置备注名"));
    remark_->setAccessibleName(QStringLiteral("为好友设置备注名"));
    remark_->setMaxLength(32);
    remarkLabel->setBuddy(remark_);
    save_ = new QPushButton(QStringLiteral("保存"));
    save_->setObjectName(QStringLiteral("remarkSave"));
    save_->setAccessibleName(QStringLiteral("保存备注"));
    save_->setFixedWidth(56);
    remarkRow->addWidget(remark_, 1);
    remarkRow->addWidget(save_);
    col->addLayout(remarkRow);
    connect(save_, &QPushButton::clicked, this, [this] { startDetached(saveRemark(), kTag); });
    connect(remark_, &QLineEdit::returnPressed, this,
            [this] { startDetached(saveRemark(), kTag); });
    col->addSpacing(8);

    mute_ = switchRow(QStringLiteral("消息免打扰"), "muteSwitch", col);
    pin_ = switchRow(QStringLiteral("置顶聊天"), "pinSwitch", col);
    // The switches show the list's state; a click asks the list to change it.
    connect(mute_, &QCheckBox::clicked, this, [this] {
        const QString key = _listedKey();
        const ConversationItem *c = conversations_.find(key);
        const bool muted = c && c->muted;
        _syncSwitches();
        QPointer<DesktopP2PSettings> self(this);
        conversations_.toggleMute(key, !muted)
            .then([] {},
                  [self](const std::exception &e) {
                      if (self) {
                          Notice::show(self,
                                       QStringLiteral("设置失败: ") + ApiException::textOf(e));
                      }
                  });
    });
    connect(pin_, &QCheckBox::clicked, this, [this] {
        const QString key = _listedKey();
        _syncSwitches();
        QPointer<DesktopP2PSettings> self(this);
        conversations_.togglePin(key).then(
            [] {},
            [self](const std::exception &e) {
                if (self) {
                    Notice::show(self, QStringLiteral("设置失败: ") + ApiException::textOf(e));
                }
            });
    });
    connect(&conversations_, &ConversationState::changed, this, &DesktopP2PSettings::_syncSwitches);
    col->addSpacing(8);
    find_ =
        rowButton(QStringLiteral("查找聊天记录"), "findInChatButton", AppTheme::light.textPrimary);
    find_->setToolTip(QStringLiteral("在本聊天中查找消息"));
    col->addWidget(find_);
    connect(find_, &QPushButton::clicked, this, &DesktopP2PSettings::findRequested);
    clear_ = dangerButton(QStringLiteral("清空聊天记录"), "clearHistoryButton");
    delete_ = dangerButton(QStringLiteral("删除好友"), "deleteFriendButton");
    col->addWidget(clear_);
    col->addWidget(delete_);
    connect(clear_, &QPushButton::clicked, this, [this] { startDetached(clearHistory(), kTag); });
    connect(delete_, &QPushButton::clicked, this, [this] { startDetached(deleteFriend(), kTag); });
    col->addStretch(1);
    stack_->addWidget(content);
    outer->addWidget(stack_, 1);

    _syncSwitches();
    startDetached(_load(), kTag);
}

QString DesktopP2PSettings::shownName() const {
    return name_->text();
}

QString DesktopP2PSettings::_listedKey() const {
    if (const ConversationItem *c = conversations_.findChat(QString(), peerId_)) {
        return c->id;
    }
    return key_;
}

void DesktopP2PSettings::_syncSwitches() {
    const ConversationItem *c = conversations_.find(_listedKey());
    mute_->setChecked(c && c->muted);
    pin_->setChecked(c && c->pinned);
}

QCoro::Task<> DesktopP2PSettings::_load() {
    QPointer<DesktopP2PSettings> self(this);
    QString peer = peerId_;
    auto profileTask = UserService::profile(std::move(peer));
    auto friendsTask = contacts_.loadFriends();
    std::optional<UserRecord> profile;
    try {
        profile = co_await std::move(profileTask);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "profile failed:" << e.what();
    }
    co_await std::move(friendsTask);  // never throws
    if (!self) {
        co_return;
    }
    self->profile_ = profile;
    self->loading_ = false;
    self->_apply();
    Q_EMIT self->loaded();
}

void DesktopP2PSettings::_apply() {
    const UserRecord u = profile_.value_or(UserRecord());
    const QString nick = u.nickname();
    name_->setText(nick);
    xid_->setText(QStringLiteral("ID: ") + u.xid());
    xid_->setVisible(!u.xid().isEmpty());
    signature_->setText(u.signature());
    signature_->setVisible(!u.signature().isEmpty());
    static_cast<ProfileAvatar *>(avatar_)->set(UploadService::resolve(u.avatarUrl()), nick,
                                               peerId_);
    const UserRecord *f = contacts_.friendById(peerId_);
    remark_->setText(f ? f->remark() : QString());
    stack_->setCurrentIndex(1);
}

QCoro::Task<> DesktopP2PSettings::saveRemark() {
    QPointer<DesktopP2PSettings> self(this);
    QString peer = peerId_;
    QString text = remark_->text().trimmed();
    save_->setEnabled(false);
    try {
        co_await contacts_.setRemark(std::move(peer), std::move(text));
        if (!self) {
            co_return;
        }
        // The list takes the new name from the server.
        auto refreshed = self->conversations_.refresh();
        co_await std::move(refreshed);
        if (!self) {
            co_return;
        }
        self->save_->setEnabled(true);
        Notice::show(self, QStringLiteral("备注已保存"));
        const UserRecord *f = self->contacts_.friendById(self->peerId_);
        QString name = f ? f->displayName() : QString();
        if (name.isEmpty() && self->profile_) {
            name = self->profile_->nickname();
        }
        Q_EMIT self->nameChanged(name);
    } catch (const std::exception &e) {
        if (self) {
            self->save_->setEnabled(true);
            Notice::show(self, QStringLiteral("保存失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopP2PSettings::clearHistory() {
    QPointer<DesktopP2PSettings> self(this);
    QString title = QStringLiteral("清空聊天记录");
    QString text = QStringLiteral("确定要清空与该好友的所有聊天记录吗？此操作不可撤销。");
    QString confirm = QStringLiteral("确定");
    QWidget *parent = this;
    const bool ok =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!ok || !self) {
        co_return;
    }
    const QString key = self->_listedKey();
    LocalDB::instance().clearMessages(key);
    if (key != self->key_) {
        LocalDB::instance().clearMessages(self->key_);
    }
    Q_EMIT self->historyCleared();
    // The server forgets it too, or the next load would bring it all back.
    try {
        QString serverKey = key;
        co_await MessageService::clearConversation(std::move(serverKey));
        if (self) {
            Notice::show(self, QStringLiteral("聊天记录已清空"));
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopP2PSettings::deleteFriend() {
    QPointer<DesktopP2PSettings> self(this);
    QString title = QStringLiteral("删除好友");
    QString text = QStringLiteral("确定要删除该好友吗？同时会删除聊天记录。");
    QString confirm = QStringLiteral("删除");
    QWidget *parent = this;
    const bool ok =
        co_await confirmDestructive(parent, std::move(title), std::move(text), std::move(confirm));
    if (!ok || !self) {
        co_return;
    }
    try {
        QString peer = self->peerId_;
        co_await self->contacts_.removeFriend(std::move(peer));
        if (!self) {
            co_return;
        }
        QString key = self->_listedKey();
        auto removal = self->conversations_.deleteConversation(std::move(key));
        co_await std::move(removal);
        if (self && self->closeChat_) {
            // Closing the chat deletes this panel; nothing of it is used after.
            auto close = self->closeChat_;
            close();
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

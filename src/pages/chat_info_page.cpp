#include "pages/chat_info_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/contacts_theme.h"
#include "utils/async.h"
#include "widgets/avatar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice.h"
#include "widgets/sheet.h"
#include "widgets/text_prompt_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace C = ContactsTheme;

namespace {

constexpr const char *kTag = "[contacts] ";
constexpr int kRemarkShownWidth = 160;
constexpr int kAvatar = 56;

QPushButton *rowButton(const QString &text, const char *name, bool danger) {
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(C::settingsRowHeight);
    b->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0 16px; color: %1;"
                       " background: %2; border: none; }")
            .arg(AppStyle::css(danger ? AppTheme::danger : AppTheme::light.textPrimary),
                 AppStyle::css(AppTheme::light.surface)));
    return b;
}

QCheckBox *switchRow(const QString &text, const char *name, QVBoxLayout *into) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("chatInfoRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#chatInfoRow { background: %1; }")
                           .arg(AppStyle::css(AppTheme::light.surface)));
    row->setFixedHeight(C::settingsRowHeight);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(16, 0, 16, 0);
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

QString serverText(const std::exception &e) {
    return ApiException::textOf(e);
}

// The one-button note the "+" shows.
void showNote(QWidget *parent, const QString &title, const QString &text) {
    auto *sheet = new Sheet(parent);
    sheet->setObjectName(QStringLiteral("chatInfoNote"));
    sheet->setWindowTitle(title);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(sheet->body());
    l->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    l->addWidget(label);
    auto *ok = new QPushButton(QStringLiteral("好的"));
    ok->setObjectName(QStringLiteral("noteOk"));
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, sheet, &QDialog::accept);
    l->addWidget(ok, 0, Qt::AlignRight);
    sheet->open();
}

}  // namespace

ChatInfoPage::ChatInfoPage(QString conversationKey, const std::optional<QString> &peerId,
                           ContactsState &contacts, ConversationState &conversations,
                           Router *router, QWidget *parent)
    : PageFrame(QStringLiteral("聊天信息"), router, parent)
    , routeKey_(std::move(conversationKey))
    , peer_(peerId.value_or(QString()))
    , contacts_(contacts)
    , conversations_(conversations) {
    setObjectName(QStringLiteral("chatInfoPage"));
    // The conversation: the one with the route's key, else the peer's chat.
    const ConversationItem *c = conversations_.find(routeKey_);
    if (!c && !peer_.isEmpty()) {
        c = conversations_.findChat(QString(), peer_);
    }
    if (c) {
        listedKey_ = c->id;
        if (!peerId) {
            peer_ = c->peerId.value_or(QString());
        }
    }

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(1);

    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("chatInfoHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#chatInfoHeader { background: %1; }")
                               .arg(AppStyle::css(AppTheme::light.surface)));
    auto *hl = new QHBoxLayout(header_);
    hl->setContentsMargins(16, 12, 16, 12);
    hl->setSpacing(12);
    avatarBox_ = new Avatar(QString(), QString(), kAvatar);
    hl->addWidget(avatarBox_);
    auto *lines = new QVBoxLayout;
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("chatInfoName"));
    AppStyle::setTextStyle(name_, AppTheme::light.titleLarge);
    nickname_ = new QLabel;
    nickname_->setObjectName(QStringLiteral("chatInfoNickname"));
    AppStyle::setTextStyle(nickname_, C::cardLine);
    xid_ = new QLabel;
    xid_->setObjectName(QStringLiteral("chatInfoXid"));
    xid_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppStyle::setTextStyle(xid_, C::cardLine);
    lines->addWidget(name_);
    lines->addWidget(nickname_);
    lines->addWidget(xid_);
    hl->addLayout(lines, 1);
    auto *invite = new QToolButton;
    invite->setObjectName(QStringLiteral("chatInfoInvite"));
    invite->setIcon(
        ContactsIcons::icon(ContactsIcons::Kind::plus, 20, AppTheme::light.textPrimary));
    invite->setToolTip(QStringLiteral("邀请好友加入聊天"));
    invite->setAccessibleName(QStringLiteral("邀请好友加入聊天"));
    invite->setAutoRaise(true);
    connect(invite, &QToolButton::clicked, this, [this] {
        showNote(this, QStringLiteral("邀请好友加入聊天"),
                 QStringLiteral("邀请第三人将转为群聊。\n该功能稍后开放。"));
    });
    hl->addWidget(invite, 0, Qt::AlignVCenter);
    header_->hide();
    col->addWidget(header_);
    col->addSpacing(8);

    remarkRow_ = rowButton(QStringLiteral("备注"), "chatInfoRemark", false);
    remarkRow_->hide();
    connect(remarkRow_, &QPushButton::clicked, this, [this] { startDetached(editRemark(), kTag); });
    col->addWidget(remarkRow_);
    col->addSpacing(8);

    mute_ = switchRow(QStringLiteral("消息免打扰"), "chatInfoMute", col);
    pin_ = switchRow(QStringLiteral("置顶聊天"), "chatInfoPin", col);
    mute_->setChecked(c && c->muted);
    pin_->setChecked(c && c->pinned);
    connect(mute_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(setMuted(on), kTag); });
    connect(pin_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(setPinned(on), kTag); });
    col->addSpacing(8);

    clear_ = rowButton(QStringLiteral("清空聊天记录"), "chatInfoClear", true);
    connect(clear_, &QPushButton::clicked, this, [this] { startDetached(clearHistory(), kTag); });
    col->addWidget(clear_);
    auto *report = rowButton(QStringLiteral("投诉"), "chatInfoReport", true);
    connect(report, &QPushButton::clicked, this, [this] {
        Notice::show(this, QStringLiteral("投诉功能开发中，可截图反馈"), Notice::timings().phoneMs);
    });
    col->addWidget(report);
    col->addSpacing(8);
    delete_ = rowButton(QStringLiteral("删除好友"), "chatInfoDelete", true);
    delete_->hide();
    connect(delete_, &QPushButton::clicked, this, [this] { startDetached(deleteFriend(), kTag); });
    col->addWidget(delete_);
    col->addStretch(1);
    scroll->setWidget(content);
    bodyLayout()->addWidget(scroll, 1);

    startDetached(_load(), kTag);
}

QCoro::Task<> ChatInfoPage::_load() {
    if (peer_.isEmpty()) {
        co_return;
    }
    QPointer<ChatInfoPage> self(this);
    QString peer = peer_;
    auto profileTask = UserService::profile(std::move(peer));
    auto friendsTask = contacts_.loadFriends();  // never throws
    std::optional<UserRecord> profile;
    try {
        profile = co_await std::move(profileTask);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "profile failed:" << e.what();
    }
    co_await std::move(friendsTask);
    if (!self || !profile) {
        co_return;
    }
    self->profile_ = profile;
    const UserRecord *f = self->contacts_.friendById(self->peer_);
    if (f && !f->remark().isEmpty()) {
        self->remark_ = f->remark();
    }
    self->_apply();
    Q_EMIT self->loaded();
}

void ChatInfoPage::_apply() {
    if (!profile_) {
        return;
    }
    const UserRecord &u = *profile_;
    static_cast<Avatar *>(avatarBox_)
        ->setSource(UploadService::resolve(u.avatarUrl()), u.nickname());
    name_->setText(remark_.value_or(u.nickname()));
    nickname_->setText(u.nickname());
    nickname_->setVisible(remark_.has_value());
    xid_->setText(QStringLiteral("汀语号：") + u.xid());
    xid_->setVisible(u.xidIfSent().has_value());
    header_->show();
    const bool known = !u.id().isEmpty();
    const QString shown =
        fontMetrics().elidedText(remark_.value_or(QString()), Qt::ElideRight, kRemarkShownWidth);
    remarkRow_->setText(QStringLiteral("备注") + (shown.isEmpty() ? QString() : "    " + shown));
    remarkRow_->setAccessibleName(QStringLiteral("备注 ") + remark_.value_or(QString()));
    remarkRow_->setVisible(known);
    delete_->setVisible(known);
}

QCoro::Task<> ChatInfoPage::editRemark() {
    if (!profile_ || profile_->id().isEmpty()) {
        co_return;
    }
    QPointer<ChatInfoPage> self(this);
    QWidget *parent = this;
    const std::optional<QString> text =
        co_await promptText(parent, QStringLiteral("设置备注"), profile_->nickname(),
                            remark_.value_or(QString()), QStringLiteral("保存"));
    if (!text || !self) {
        co_return;
    }
    try {
        QString id = self->profile_->id();
        QString remark = *text;
        co_await self->contacts_.setRemark(std::move(id), std::move(remark));
        if (!self) {
            co_return;
        }
        self->remark_ = text->isEmpty() ? std::nullopt : std::optional<QString>(*text);
        self->_apply();
        // The conversation takes its name from the remark.
        startDetached(self->conversations_.refresh(), kTag);
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("保存备注失败：") + serverText(e),
                         Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> ChatInfoPage::setMuted(bool muted) {
    QPointer<ChatInfoPage> self(this);
    if (!listedKey_) {
        // Nothing to change yet: the switch stays as it was.
        mute_->setChecked(!muted);
        Notice::show(this, muted ? QStringLiteral("已开启免打扰") : QStringLiteral("已关闭免打扰"),
                     Notice::timings().phoneMs);
        co_return;
    }
    mute_->setChecked(muted);
    try {
        co_await conversations_.toggleMute(*listedKey_, muted);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "mute failed:" << e.what();
        if (self) {
            self->mute_->setChecked(!muted);
            Notice::show(self, QStringLiteral("设置失败"), Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> ChatInfoPage::setPinned(bool pinned) {
    QPointer<ChatInfoPage> self(this);
    if (!listedKey_) {
        pin_->setChecked(!pinned);
        Notice::show(this, pinned ? QStringLiteral("已置顶") : QStringLiteral("已取消置顶"),
                     Notice::timings().phoneMs);
        co_return;
    }
    pin_->setChecked(pinned);
    try {
        const ConversationItem *c = conversations_.find(*listedKey_);
        // togglePin flips; only ask when the list differs from the wish.
        if (!c || c->pinned != pinned) {
            co_await conversations_.togglePin(*listedKey_);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "pin failed:" << e.what();
        if (self) {
            self->pin_->setChecked(!pinned);
            Notice::show(self, QStringLiteral("设置失败"), Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> ChatInfoPage::clearHistory() {
    QPointer<ChatInfoPage> self(this);
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(parent, QStringLiteral("清空聊天记录"),
                                                QStringLiteral("清空后无法恢复，确定要继续吗？"),
                                                QStringLiteral("确定"));
    if (!ok || !self) {
        co_return;
    }
    if (!self->listedKey_) {
        Notice::show(self, QStringLiteral("暂无聊天记录可清空"), Notice::timings().phoneMs);
        co_return;
    }
    const QString key = *self->listedKey_;
    try {
        QString serverKey = key;
        co_await MessageService::clearConversation(std::move(serverKey));
        // The cache forgets it too, or the chat would show it again.
        LocalDB::instance().clearMessages(key);
        if (self) {
            Notice::show(self, QStringLiteral("已清空"), Notice::timings().phoneMs);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "clear failed:" << e.what();
        if (self) {
            Notice::show(self, QStringLiteral("清空失败"), Notice::timings().phoneMs);
        }
    }
}

QCoro::Task<> ChatInfoPage::deleteFriend() {
    if (!profile_ || profile_->id().isEmpty()) {
        co_return;
    }
    QPointer<ChatInfoPage> self(this);
    QWidget *parent = this;
    const bool ok =
        co_await confirmDestructive(parent, QStringLiteral("删除好友"),
                                    QStringLiteral("确定要删除好友 ") + profile_->nickname() +
                                        QStringLiteral(" 吗？聊天记录将一并清除。"),
                                    QStringLiteral("删除"));
    if (!ok || !self) {
        co_return;
    }
    try {
        QString id = self->profile_->id();
        co_await self->contacts_.removeFriend(std::move(id));
        if (!self) {
            co_return;
        }
        if (self->listedKey_) {
            auto removal = self->conversations_.deleteConversation(*self->listedKey_);
            try {
                co_await std::move(removal);
            } catch (const std::exception &e) {
                qInfo().noquote() << kTag << "conversation not removed:" << e.what();
            }
        }
        if (self && self->router()) {
            self->router()->go(QStringLiteral("/home"));
        }
    } catch (const std::exception &e) {
        if (self) {
            Notice::show(self, QStringLiteral("删除失败：") + serverText(e),
                         Notice::timings().phoneMs);
        }
    }
}

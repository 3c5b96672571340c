#include "pages/user_card_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "services/group_service.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/auth_state.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "theme/contacts_theme.h"
#include "utils/async.h"
#include "widgets/avatar.h"
#include "widgets/busy_button.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/sheet.h"
#include "widgets/text_prompt_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace C = ContactsTheme;

namespace {

constexpr const char *kTag = "[contacts] ";
constexpr int kVerifyMaxLength = 50;
constexpr int kSignatureLines = 5;
constexpr int kAllGroupsHeightPercent = 60;

bool isServerError(const std::exception &e) {
    return dynamic_cast<const ApiException *>(&e) != nullptr;
}

QString queryPart(const QString &s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

QLabel *textLine(const QString &text, const AppTheme::TextStyle &style, const char *name) {
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppStyle::setTextStyle(l, style);
    return l;
}

QWidget *card() {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("userCardSection"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#userCardSection { background: %1; border-radius: 8px; }")
                         .arg(AppStyle::css(AppTheme::light.surface)));
    return w;
}

QList<GroupRecord> groupsOf(const QList<QJsonObject> &list) {
    QList<GroupRecord> out;
    for (const QJsonObject &o : list) {
        out.append(GroupRecord(o));
    }
    return out;
}

}  // namespace

UserCardPage::UserCardPage(QString userId, AuthState &auth, ContactsState &contacts, Router *router,
                           QWidget *parent)
    : PageFrame(QStringLiteral("个人信息"), router, parent)
    , uid_(std::move(userId))
    , auth_(auth)
    , contacts_(contacts) {
    setObjectName(QStringLiteral("userCardPage"));
    body_ = new QStackedWidget;
    auto *ringPage = new QWidget;
    auto *rl = new QVBoxLayout(ringPage);
    auto *ring = new ProgressRing(ringPage, AppTheme::light.accent);
    ring->setFixedSize(28, 28);
    rl->addWidget(ring, 0, Qt::AlignCenter);
    body_->addWidget(ringPage);

    auto *errorPage = new QWidget;
    auto *el = new QVBoxLayout(errorPage);
    el->addStretch(1);
    errorText_ = new QLabel;
    errorText_->setObjectName(QStringLiteral("userCardError"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    AppStyle::setTextStyle(errorText_, AppTheme::light.bodyMedium);
    auto *retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setAccessibleName(QStringLiteral("重试"));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(load(), kTag); });
    el->addWidget(errorText_);
    el->addWidget(retry, 0, Qt::AlignHCenter);
    el->addStretch(2);
    body_->addWidget(errorPage);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("userCardContent"));
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(12, 12, 12, 12);
    contentLayout_->setSpacing(10);
    scroll->setWidget(content_);
    body_->addWidget(scroll);
    bodyLayout()->addWidget(body_, 1);
    startDetached(load(), kTag);
}

QString UserCardPage::shownName() const {
    if (remark_) {
        return *remark_;
    }
    const QString nick = user_ ? user_->nickname() : QString();
    return nick.isEmpty() ? QStringLiteral("未知用户") : nick;
}

QPushButton *UserCardPage::actionButton() const {
    return action_;
}

QCoro::Task<> UserCardPage::load() {
    QPointer<UserCardPage> self(this);
    loading_ = true;
    error_.reset();
    body_->setCurrentIndex(0);
    QString uid = uid_;
    QString forGroups = uid_;
    auto userTask = UserService::profile(std::move(uid));
    auto friendsTask = contacts_.loadFriends();  // a failure keeps the list it had
    auto groupsTask = GroupService::commonGroupsWith(std::move(forGroups));
    std::optional<UserRecord> user;
    std::optional<QString> error;
    try {
        user = co_await std::move(userTask);
    } catch (const std::exception &e) {
        error = isServerError(e) ? ApiException::textOf(e)
                                 : QStringLiteral("加载失败：") + ApiException::textOf(e);
    }
    co_await std::move(friendsTask);
    QList<GroupRecord> groups;
    try {
        groups = groupsOf(co_await std::move(groupsTask));
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "common groups failed:" << e.what();
    }
    if (!self) {
        co_return;
    }
    self->user_ = user.value_or(UserRecord());
    self->groups_ = groups;
    const UserRecord *f = self->contacts_.friendById(self->uid_);
    self->friend_ = f != nullptr;
    self->remark_.reset();
    if (f && !f->remark().isEmpty()) {
        self->remark_ = f->remark();
    }
    self->loading_ = false;
    self->error_ = error;
    self->_apply();
    Q_EMIT self->loaded();
}

void UserCardPage::_apply() {
    if (error_) {
        errorText_->setText(*error_);
        body_->setCurrentIndex(1);
        return;
    }
    // Rebuilt as a whole: the card is small and changes only on a load.
    while (QLayoutItem *item = contentLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    allGroups_ = nullptr;
    const UserRecord u = user_.value_or(UserRecord());

    auto *header = card();
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 16, 16, 16);
    hl->setSpacing(14);
    hl->addWidget(new Avatar(UploadService::resolve(u.avatarUrl()), u.nickname(), 72), 0,
                  Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    auto *name = textLine(shownName(), AppTheme::light.titleLarge, "userCardName");
    nameRow->addWidget(name);
    if (u.gender() == 1 || u.gender() == 2) {
        auto *g = textLine(u.gender() == 1 ? QStringLiteral("♂") : QStringLiteral("♀"),
                           AppTheme::light.titleMedium, "userCardGender");
        g->setAccessibleName(u.gender() == 1 ? QStringLiteral("男") : QStringLiteral("女"));
        nameRow->addWidget(g);
    }
    nameRow->addStretch(1);
    lines->addLayout(nameRow);
    if (remark_) {
        lines->addWidget(
            textLine(QStringLiteral("昵称：") + u.nickname(), C::cardLine, "userCardNickname"));
    }
    if (!u.xid().isEmpty()) {
        lines->addWidget(
            textLine(QStringLiteral("汀语号：") + u.xid(), C::cardLine, "userCardXid"));
    }
    if (!u.region().isEmpty()) {
        lines->addWidget(
            textLine(QStringLiteral("地区：") + u.region(), C::cardLine, "userCardRegion"));
    }
    lines->addStretch(1);
    hl->addLayout(lines, 1);
    contentLayout_->addWidget(header);

    if (!u.signature().isEmpty()) {
        auto *sig = card();
        auto *sl = new QVBoxLayout(sig);
        sl->setContentsMargins(16, 12, 16, 12);
        sl->addWidget(textLine(QStringLiteral("个性签名"), AppTheme::light.bodyMedium, "sigTitle"));
        auto *text = textLine(u.signature(), C::cardLine, "userCardSignature");
        text->setWordWrap(true);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * kSignatureLines);
        sl->addWidget(text);
        contentLayout_->addWidget(sig);
    }

    auto *groupsCard = card();
    auto *gl = new QVBoxLayout(groupsCard);
    gl->setContentsMargins(16, 12, 16, 12);
    if (groups_.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addWidget(textLine(QStringLiteral("共同群聊"), AppTheme::light.bodyMedium, "gTitle"));
        row->addStretch(1);
        row->addWidget(textLine(QStringLiteral("无"), C::cardLine, "userCardNoGroups"));
        gl->addLayout(row);
    } else {
        gl->addWidget(textLine(QStringLiteral("共同群聊 %1 个").arg(groups_.size()),
                               AppTheme::light.bodyMedium, "userCardGroupsTitle"));
        for (qsizetype i = 0; i < qMin<qsizetype>(groups_.size(), kGroupsShown); ++i) {
            const GroupRecord g = groups_.at(i);
            auto *b = new QPushButton(g.name() + QStringLiteral("  ›"));
            b->setObjectName(QStringLiteral("commonGroupRow"));
            b->setAccessibleName(QStringLiteral("打开群聊 ") + g.name());
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 0;"));
            connect(b, &QPushButton::clicked, this, [this, g] { _openGroupChat(g); });
            gl->addWidget(b);
        }
        if (groups_.size() > kGroupsShown) {
            allGroups_ = new QPushButton(QStringLiteral("查看全部共同群聊"));
            allGroups_->setObjectName(QStringLiteral("allCommonGroups"));
            allGroups_->setAccessibleName(allGroups_->text());
            allGroups_->setFlat(true);
            allGroups_->setCursor(Qt::PointingHandCursor);
            connect(allGroups_, &QPushButton::clicked, this, &UserCardPage::_showAllGroups);
            gl->addWidget(allGroups_, 0, Qt::AlignLeft);
        }
    }
    contentLayout_->addWidget(groupsCard);

    action_ = new BusyButton(QString());
    action_->setObjectName(QStringLiteral("userCardAction"));
    action_->setFixedHeight(44);
    action_->setProperty("role", "primary");
    if (friend_) {
        action_->setText(QStringLiteral("发消息"));
        connect(action_, &QPushButton::clicked, this, &UserCardPage::_openChat);
    } else if (sent_) {
        action_->setText(QStringLiteral("已发送，等待对方接受"));
        action_->setEnabled(false);
    } else {
        action_->setText(sending_ ? QStringLiteral("发送中...") : QStringLiteral("加好友"));
        action_->setBusy(sending_);
        action_->setEnabled(!sending_);
        connect(action_, &QPushButton::clicked, this, [this] { startDetached(addFriend(), kTag); });
    }
    action_->setAccessibleName(action_->text());
    contentLayout_->addWidget(action_);
    contentLayout_->addStretch(1);
    body_->setCurrentIndex(2);
}

QCoro::Task<> UserCardPage::addFriend() {
    if (sending_ || sent_ || friend_ || !user_) {
        co_return;
    }
    QPointer<UserCardPage> self(this);
    QWidget *parent = this;
    const std::optional<QString> message =
        co_await promptText(parent, QStringLiteral("好友验证"), QStringLiteral("发送验证申请"),
                            QStringLiteral("我是 ") + user_->nickname() + QStringLiteral(" 的群友"),
                            QStringLiteral("发送"), kVerifyMaxLength);
    if (!message || !self) {
        co_return;
    }
    self->sending_ = true;
    self->_apply();
    try {
        QString target = self->uid_;
        QString text = *message;
        co_await self->contacts_.sendRequest(std::move(target), std::move(text));
        if (!self) {
            co_return;
        }
        self->sent_ = true;
        Notice::show(self, QStringLiteral("好友请求已发送，等待对方接受"),
                     Notice::timings().phoneMs);
    } catch (const std::exception &e) {
        if (!self) {
            co_return;
        }
        Notice::show(self,
                     isServerError(e) ? ApiException::textOf(e)
                                      : QStringLiteral("发送失败：") + ApiException::textOf(e),
                     Notice::timings().phoneMs);
    }
    self->sending_ = false;
    self->_apply();
}

void UserCardPage::_openChat() {
    if (!router()) {
        return;
    }
    QString name = remark_.value_or(user_ ? user_->nickname() : QString());
    router()->replace(QStringLiteral("/chat/p2p:") + uid_ + QStringLiteral("?name=") +
                      queryPart(name) + QStringLiteral("&kind=p2p&peer=") + queryPart(uid_));
}

void UserCardPage::_openGroupChat(const GroupRecord &group) {
    if (group.id().isEmpty() || !router()) {
        return;
    }
    startDetached(router()->push(QStringLiteral("/chat/group:") + group.id() +
                                 QStringLiteral("?name=") + queryPart(group.name()) +
                                 QStringLiteral("&kind=group&group=") + queryPart(group.id())),
                  kTag);
}

void UserCardPage::_showAllGroups() {
    auto *sheet = new Sheet(this);
    sheet->setObjectName(QStringLiteral("commonGroupsSheet"));
    sheet->setWindowTitle(QStringLiteral("共同群聊"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *model = new ContactListModel(sheet);
    std::vector<ContactRow> rows;
    for (const GroupRecord &g : std::as_const(groups_)) {
        ContactRow r;
        r.id = g.id();
        r.name = g.name();
        r.avatarUrl = UploadService::resolve(g.avatarUrl());
        r.seed = g.id();
        rows.push_back(std::move(r));
    }
    model->setRows(std::move(rows));
    auto *view = new QListView(sheet->body());
    view->setObjectName(QStringLiteral("commonGroupsList"));
    view->setAccessibleName(QStringLiteral("共同群聊"));
    view->setModel(model);
    view->setItemDelegate(new ContactListDelegate(view));
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    auto *l = new QVBoxLayout(sheet->body());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view);
    sheet->resize(window()->width() * 9 / 10, window()->height() * kAllGroupsHeightPercent / 100);
    const QList<GroupRecord> groups = groups_;
    auto open = [this, sheet, groups](const QModelIndex &i) {
        const GroupRecord g = groups.value(i.row());
        sheet->close();
        _openGroupChat(g);
    };
    connect(view, &QListView::clicked, this, open);
    connect(view, &QListView::activated, this, open);
    sheet->open();
}

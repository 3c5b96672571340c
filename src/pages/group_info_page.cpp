#include "pages/group_info_page.h"

#include "pages/group_members_sheet.h"
#include "pages/group_page_rows.h"
#include "router.h"
#include "services/api_exception.h"
#include "services/group_service.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "state/conversation_state.h"
#include "state/group_settings_controller.h"
#include "theme/app_style.h"
#include "theme/contacts_icons.h"
#include "theme/group_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"
#include "widgets/notice.h"
#include "widgets/painted_avatar.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace G = GroupTheme;
namespace R = GroupPageRows;

namespace {

constexpr const char *kTag = "[group] ";
constexpr int kGridAll = 14;  // members shown to others; managers see one fewer
constexpr int kGridManager = 13;

class HeaderAvatar : public QWidget {
public:
    explicit HeaderAvatar(QWidget *parent) : QWidget(parent), painter_(this) {
        setFixedSize(G::phoneHeaderAvatar, G::phoneHeaderAvatar);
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
        p.setRenderHint(QPainter::Antialiasing);
        painter_.draw(p, QRectF(rect()), url_, name_, seed_, PaintedAvatar::Shape::rounded,
                      AppTheme::light.avatarRadius);
    }

private:
    PaintedAvatar painter_;
    QString url_;
    QString name_;
    QString seed_;
};

}  // namespace

GroupInfoPage::GroupInfoPage(QString groupId, ConversationState *conversations, Router *router,
                             QWidget *parent)
    : PageFrame(QStringLiteral("群聊信息"), router, parent), conversations_(conversations) {
    setObjectName(QStringLiteral("groupInfoPage"));
    controller_ = new GroupSettingsController(std::move(groupId), conversations, this);
    settings_ =
        addAction(ContactsIcons::icon(ContactsIcons::Kind::more, 20, AppTheme::light.textPrimary),
                  QStringLiteral("群管理"), "groupManageButton");
    connect(settings_, &QToolButton::clicked, this, &GroupInfoPage::_openManage);

    stack_ = new QStackedWidget;
    auto *spinPage = new QWidget;
    auto *sl = new QVBoxLayout(spinPage);
    auto *ring = new ProgressRing(spinPage, AppTheme::light.accent);
    ring->setFixedSize(24, 24);
    sl->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(spinPage);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(G::cardPadding, G::cardPadding, G::cardPadding, G::cardPadding);
    col->setSpacing(G::cardPadding);

    auto *header = new QHBoxLayout;
    avatar_ = new HeaderAvatar(content);
    header->addWidget(avatar_);
    auto *names = new QVBoxLayout;
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("groupInfoName"));
    AppStyle::setTextStyle(name_, AppTheme::light.titleMedium);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("groupInfoCount"));
    AppStyle::setTextStyle(count_, AppTheme::light.labelMedium);
    names->addWidget(name_);
    names->addWidget(count_);
    header->addLayout(names, 1);
    col->addLayout(header);

    QVBoxLayout *membersCard = R::card(col);
    auto *capRow = new QHBoxLayout;
    capRow->setContentsMargins(G::cardPadding, 6, G::cardPadding, 0);
    auto *caption = new QLabel(QStringLiteral("群成员"));
    AppStyle::setTextStyle(caption, AppTheme::light.labelMedium);
    all_ = new QPushButton(QStringLiteral("查看全部成员"));
    all_->setObjectName(QStringLiteral("groupAllMembersLink"));
    all_->setAccessibleName(all_->text());
    all_->setFlat(true);
    all_->setCursor(Qt::PointingHandCursor);
    capRow->addWidget(caption, 1);
    capRow->addWidget(all_);
    membersCard->addLayout(capRow);
    grid_ = new GroupMemberGrid;
    grid_->setGridSize(QSize(G::chipWidth + 4, G::chipHeight + 4));
    membersCard->addWidget(grid_);

    QVBoxLayout *info = R::card(col);
    nameRow_ = R::infoRow(info, QStringLiteral("群名称"), "groupInfoNameRow");
    announcementRow_ = R::infoRow(info, QStringLiteral("群公告"), "groupInfoAnnouncementRow", 2);
    QVBoxLayout *switches = R::card(col);
    pin_ = R::switchRow(switches, QStringLiteral("置顶聊天"), "groupPinSwitch");
    mute_ = R::switchRow(switches, QStringLiteral("消息免打扰"), "groupInfoMuteSwitch");
    QVBoxLayout *danger = R::card(col);
    clear_ = R::dangerRow(danger, QStringLiteral("清空聊天记录"), "groupClearRow");
    complaint_ = R::dangerRow(danger, QStringLiteral("投诉"), "groupComplaintRow");
    leave_ = R::dangerRow(danger, QStringLiteral("退出群聊"), "groupLeaveRow");
    col->addStretch(1);
    scroll->setWidget(content);
    stack_->addWidget(scroll);
    bodyLayout()->addWidget(stack_, 1);

    connect(all_, &QPushButton::clicked, this, [this] { viewAllMembers(false); });
    connect(grid_, &GroupMemberGrid::memberClicked, this, &GroupInfoPage::onTapMember);
    connect(grid_, &GroupMemberGrid::addRequested, this, &GroupInfoPage::_openManage);
    connect(grid_, &GroupMemberGrid::removeTileClicked, this, [this] { viewAllMembers(true); });
    // A long press on the phone; a right click or the menu key here.
    connect(grid_, &GroupMemberGrid::menuRequested, this,
            [this](const QString &id, const QPoint &) { startDetached(kick(id), kTag); });
    connect(nameRow_, &QPushButton::clicked, this, [this] {
        if (manager()) {
            _openManage();
        }
    });
    connect(announcementRow_, &QPushButton::clicked, this, [this] {
        if (manager()) {
            _openManage();
        }
    });
    connect(pin_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(togglePin(on), kTag); });
    connect(mute_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(toggleMute(on), kTag); });
    connect(clear_, &QPushButton::clicked, this, [this] { startDetached(clearHistory(), kTag); });
    connect(complaint_, &QPushButton::clicked, this,
            [this] { _notice(QStringLiteral("投诉功能开发中，可截图反馈")); });
    connect(leave_, &QPushButton::clicked, this, [this] {
        if (controller_->ownerByRecord()) {
            _openManage();
        } else {
            startDetached(leave(), kTag);
        }
    });
    connect(controller_, &GroupSettingsController::changed, this, &GroupInfoPage::_sync);
    connect(controller_, &GroupSettingsController::listChanged, this, &GroupInfoPage::_sync);
    connect(controller_, &GroupSettingsController::removedByServer, this,
            [this](const QString &text) {
                _notice(text);
                if (!leaving_ && this->router()) {
                    leaving_ = true;
                    this->router()->go(QStringLiteral("/home"));
                }
            });
    _sync();
    startDetached(controller_->load(), kTag);
}

bool GroupInfoPage::manager() const {
    return controller_->ownerByRecord() || controller_->adminByNumber();
}

void GroupInfoPage::_notice(const QString &text) {
    Notice::show(this, text, Notice::timings().phoneMs);
}

void GroupInfoPage::_openManage() {
    if (manager() && router()) {
        startDetached(
            router()->push(QStringLiteral("/group-manage/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(controller_->groupId()))),
            kTag);
    }
}

QString GroupInfoPage::_key() const {
    if (!conversations_) {
        return {};
    }
    const ConversationItem *c = conversations_->findChat(controller_->groupId(), QString());
    return c ? c->id : QString();
}

void GroupInfoPage::_sync() {
    const GroupSettingsController &c = *controller_;
    stack_->setCurrentIndex(c.loading() && !c.loadedOnce() ? 0 : 1);
    const GroupRecord &g = c.group();
    const bool m = manager();
    const QString name = g.name().isEmpty() ? QStringLiteral("群聊") : g.name();
    settings_->setVisible(m);
    static_cast<HeaderAvatar *>(avatar_)->set(UploadService::resolve(g.avatarUrl()), name,
                                              c.groupId());
    name_->setText(name);
    count_->setText(QString::number(c.memberCount()) + QStringLiteral(" 人"));
    all_->setVisible(c.members().size() > kGridAll);
    QList<MemberChip> chips;
    const QList<MemberRecord> &members = c.members();
    const int shown = qMin(int(members.size()), m ? kGridManager : kGridAll);
    for (int i = 0; i < shown; ++i) {
        const MemberRecord &r = members.at(i);
        MemberChip chip;
        chip.id = r.id();
        chip.name = r.nickname();
        chip.nickname = r.nickname();
        chip.avatarUrl = UploadService::resolve(r.avatarUrl());
        chip.hasMenu = c.infoCanKick(r);
        chips.append(std::move(chip));
    }
    if (m) {
        MemberChip add;
        add.isAdd = true;
        add.name = QStringLiteral("添加");
        MemberChip remove;
        remove.isRemove = true;
        remove.name = QStringLiteral("移除");
        chips << add << remove;
    }
    grid_->chipModel()->setChips(std::move(chips));
    R::valueOf(nameRow_)->setText(name);
    R::setChevron(nameRow_, m);
    nameRow_->setAccessibleName(QStringLiteral("群名称：") + name);
    R::valueOf(announcementRow_)->setText(g.announcement());
    R::setChevron(announcementRow_, m);
    announcementRow_->setAccessibleName(QStringLiteral("群公告：") + g.announcement());
    const ConversationItem *conv =
        conversations_ ? conversations_->findChat(c.groupId(), QString()) : nullptr;
    pin_->setChecked(conv && conv->pinned);
    mute_->setChecked(conv && conv->muted);
    const bool owner = c.ownerByRecord();
    leave_->setText(owner ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊"));
    leave_->setAccessibleName(leave_->text());
}

void GroupInfoPage::onTapMember(const QString &userId) {
    if (userId.isEmpty() || userId == controller_->myId() || !manager() || !router()) {
        return;
    }
    startDetached(router()->push(QStringLiteral("/user/") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(userId)) +
                                 QStringLiteral("/card")),
                  kTag);
}

void GroupInfoPage::viewAllMembers(bool removeMode) {
    if (sheet_) {
        sheet_->close();
    }
    QPointer<GroupInfoPage> self(this);
    auto *sheet = new GroupMembersSheet(
        controller_->members(), removeMode,
        [self](const MemberRecord &m) { return self && self->controller_->infoCanKick(m); },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &GroupMembersSheet::memberChosen, this, &GroupInfoPage::onTapMember);
    connect(sheet, &GroupMembersSheet::removeChosen, this,
            [this](const QString &id) { startDetached(kick(id), kTag); });
    sheet_ = sheet;
    sheet->open();
}

QCoro::Task<> GroupInfoPage::togglePin(bool on) {
    QPointer<GroupInfoPage> self(this);
    const QString key = _key();
    if (key.isEmpty()) {
        pin_->setChecked(!on);
        _notice(on ? QStringLiteral("已置顶") : QStringLiteral("已取消置顶"));
        co_return;
    }
    pin_->setChecked(on);
    try {
        co_await conversations_->togglePin(key);
    } catch (const std::exception &) {
        if (self) {
            self->pin_->setChecked(!on);
            self->_notice(QStringLiteral("设置失败"));
        }
    }
}

QCoro::Task<> GroupInfoPage::toggleMute(bool on) {
    QPointer<GroupInfoPage> self(this);
    const QString key = _key();
    if (key.isEmpty()) {
        mute_->setChecked(!on);
        _notice(on ? QStringLiteral("已开启免打扰") : QStringLiteral("已关闭免打扰"));
        co_return;
    }
    mute_->setChecked(on);
    try {
        co_await conversations_->toggleMute(key, on);
    } catch (const std::exception &) {
        if (self) {
            self->mute_->setChecked(!on);
            self->_notice(QStringLiteral("设置失败"));
        }
    }
}

QCoro::Task<> GroupInfoPage::clearHistory() {
    QPointer<GroupInfoPage> self(this);
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(parent, QStringLiteral("清空聊天记录"),
                                                QStringLiteral("清空后无法恢复，确定要继续吗？"),
                                                QStringLiteral("确定"));
    if (!ok || !self) {
        co_return;
    }
    const QString key = self->_key();
    if (key.isEmpty()) {
        self->_notice(QStringLiteral("暂无聊天记录可清空"));
        co_return;
    }
    try {
        co_await MessageService::clearConversation(key);
        if (self) {
            self->_notice(QStringLiteral("已清空"));
        }
    } catch (const std::exception &) {
        if (self) {
            self->_notice(QStringLiteral("清空失败"));
        }
    }
}

QCoro::Task<> GroupInfoPage::leave() {
    QPointer<GroupInfoPage> self(this);
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(
        parent, QStringLiteral("退出群聊"), QStringLiteral("退出后将不再接收此群消息，确定退出？"),
        QStringLiteral("确定"));
    if (!ok || !self) {
        co_return;
    }
    try {
        // The list follows the server's event here; nothing is removed locally.
        self->leaving_ = true;
        co_await GroupService::leave(self->controller_->groupId());
        if (self && self->router()) {
            self->router()->go(QStringLiteral("/home"));
        }
    } catch (const std::exception &e) {
        if (self) {
            self->leaving_ = false;
            self->_notice(QStringLiteral("退出失败：") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupInfoPage::kick(QString userId) {
    QPointer<GroupInfoPage> self(this);
    const MemberRecord *m = controller_->memberById(userId);
    if (!m || !controller_->infoCanKick(*m)) {
        co_return;
    }
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(
        parent, QStringLiteral("移除「") + m->nickname() + QStringLiteral("」？"), QString(),
        QStringLiteral("移除"));
    if (!ok || !self) {
        co_return;
    }
    try {
        co_await self->controller_->kick(userId);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("移除失败：") + ApiException::textOf(e));
        }
    }
}

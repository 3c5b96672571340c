#include "pages/group_manage_page.h"

#include "pages/desktop/invite_members_dialog.h"
#include "pages/group_page_rows.h"
#include "router.h"
#include "services/api_exception.h"
#include "services/upload_service.h"
#include "state/group_settings_controller.h"
#include "theme/app_style.h"
#include "theme/group_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/multiline_prompt_dialog.h"
#include "widgets/notice.h"
#include "widgets/progress_ring.h"
#include "widgets/text_prompt_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace G = GroupTheme;
namespace R = GroupPageRows;

namespace {
constexpr const char *kTag = "[group] ";
constexpr int kAnnouncementLines = 4;
const QString kMore = QStringLiteral("更多");
}  // namespace

GroupManagePage::GroupManagePage(QString groupId, ConversationState *conversations, Router *router,
                                 QWidget *parent)
    : PageFrame(QStringLiteral("群管理"), router, parent) {
    setObjectName(QStringLiteral("groupManagePage"));
    controller_ = new GroupSettingsController(std::move(groupId), conversations, this);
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

    QVBoxLayout *info = R::card(col);
    avatarRow_ = R::infoRow(info, QStringLiteral("群头像"), "groupAvatarRow");
    uploading_ = new ProgressRing(avatarRow_, AppTheme::light.accent);
    uploading_->setFixedSize(20, 20);
    uploading_->hide();
    avatarRow_->layout()->addWidget(uploading_);
    nameRow_ = R::infoRow(info, QStringLiteral("群名称"), "groupNameRow");
    announcementRow_ = R::infoRow(info, QStringLiteral("群公告"), "groupAnnouncementRow", 2);
    muteAll_ = R::switchRow(info, QStringLiteral("全员禁言"), "groupMuteAllSwitch");

    QVBoxLayout *membersCard = R::card(col);
    auto *caption = new QLabel(QStringLiteral("成员管理"));
    caption->setContentsMargins(G::cardPadding, 6, G::cardPadding, 0);
    AppStyle::setTextStyle(caption, AppTheme::light.labelMedium);
    membersCard->addWidget(caption);
    addRow_ = R::infoRow(membersCard, QStringLiteral("添加成员"), "groupAddMembersRow");
    members_ = new ContactListModel(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("groupManageMembers"));
    list_->setAccessibleName(QStringLiteral("群成员"));
    list_->setModel(members_);
    auto *delegate = new ContactListDelegate(list_);
    list_->setItemDelegate(delegate);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    membersCard->addWidget(list_);
    connect(delegate, &ContactListDelegate::actionClicked, this, [this](const QModelIndex &i, int) {
        const QString id = i.data(ContactListModel::IdRole).toString();
        _showMenu(id, list_->viewport()->mapToGlobal(list_->visualRect(i).bottomRight()));
    });

    QVBoxLayout *danger = R::card(col);
    dissolve_ = R::dangerRow(danger, QStringLiteral("解散群聊"), "groupDissolveRow");
    col->addStretch(1);
    scroll->setWidget(content);
    stack_->addWidget(scroll);
    bodyLayout()->addWidget(stack_, 1);

    connect(avatarRow_, &QPushButton::clicked, this, &GroupManagePage::pickAvatar);
    connect(nameRow_, &QPushButton::clicked, this, [this] { startDetached(editName(), kTag); });
    connect(announcementRow_, &QPushButton::clicked, this,
            [this] { startDetached(editAnnouncement(), kTag); });
    connect(muteAll_, &QCheckBox::clicked, this,
            [this](bool on) { startDetached(toggleMuteAll(on), kTag); });
    connect(addRow_, &QPushButton::clicked, this, [this] { startDetached(addMembers(), kTag); });
    connect(dissolve_, &QPushButton::clicked, this, [this] { startDetached(dissolve(), kTag); });
    connect(controller_, &GroupSettingsController::changed, this, &GroupManagePage::_sync);
    connect(controller_, &GroupSettingsController::closed, this, &GroupManagePage::_goHome);
    connect(controller_, &GroupSettingsController::removedByServer, this,
            [this](const QString &text) {
                _notice(text);
                _goHome();
            });
    _sync();
    startDetached(controller_->load(), kTag);
}

void GroupManagePage::_notice(const QString &text) {
    Notice::show(this, text, Notice::timings().phoneMs);
}

void GroupManagePage::_goHome() {
    if (leaving_) {
        return;
    }
    leaving_ = true;
    if (router()) {
        router()->go(QStringLiteral("/home"));
    }
}

QStringList GroupManagePage::menuFor(const QString &userId) const {
    const MemberRecord *m = controller_->memberById(userId);
    QStringList out;
    if (!m) {
        return out;
    }
    if (controller_->canToggleAdmin(*m)) {
        out << (m->role() == MemberRecord::admin ? QStringLiteral("取消管理员")
                                                 : QStringLiteral("设为管理员"));
    }
    if (controller_->canKick(*m)) {
        out << QStringLiteral("移除");
    }
    return out;
}

void GroupManagePage::_showMenu(const QString &userId, const QPoint &globalPos) {
    const QStringList entries = menuFor(userId);
    if (entries.isEmpty()) {
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("groupMemberMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &e : entries) {
        QAction *a = menu->addAction(e);
        const bool kickEntry = e == QLatin1String("移除");
        connect(a, &QAction::triggered, this, [this, userId, kickEntry] {
            startDetached(kickEntry ? kick(userId) : setAdmin(userId), kTag);
        });
    }
    menu->popup(globalPos);
}

void GroupManagePage::_sync() {
    const GroupSettingsController &c = *controller_;
    stack_->setCurrentIndex(c.loading() && !c.loadedOnce() ? 0 : 1);
    const GroupRecord &g = c.group();
    const bool manager = c.can(GroupAction::rename);
    R::valueOf(avatarRow_)
        ->setText(g.avatarUrl().isEmpty() ? QStringLiteral("未设置") : QStringLiteral("已设置"));
    R::setChevron(avatarRow_, manager);
    R::valueOf(nameRow_)->setText(g.name());
    nameRow_->setAccessibleName(QStringLiteral("群名称：") + g.name());
    R::valueOf(announcementRow_)->setText(g.announcement());
    announcementRow_->setAccessibleName(QStringLiteral("群公告：") + g.announcement());
    muteAll_->setChecked(g.muteAll());
    muteAll_->setEnabled(c.can(GroupAction::muteAll));
    addRow_->setVisible(c.can(GroupAction::invite));
    std::vector<ContactRow> rows;
    rows.reserve(c.members().size());
    for (const MemberRecord &m : c.members()) {
        ContactRow r;
        r.id = m.id();
        r.name = m.nickname();
        r.seed = m.id();
        r.avatarUrl = UploadService::resolve(m.avatarUrl());
        if (m.role() == MemberRecord::owner) {
            r.status = QStringLiteral("群主");
            r.statusColor = G::ownerTag;
        } else if (m.role() == MemberRecord::admin) {
            r.status = QStringLiteral("管理员");
            r.statusColor = G::adminTag;
        }
        if (!menuFor(m.id()).isEmpty()) {
            r.status.clear();
            r.subtitle = m.role() == MemberRecord::admin ? QStringLiteral("管理员") : QString();
            r.actions = {kMore};
        }
        rows.push_back(std::move(r));
    }
    members_->setRows(std::move(rows));
    list_->setFixedHeight(int(c.members().size()) * G::phoneRowHeight + 4);
    dissolve_->parentWidget()->setVisible(c.can(GroupAction::dissolve));
}

void GroupManagePage::pickAvatar() {
    if (!controller_->can(GroupAction::changeAvatar)) {
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("选择群头像"), QString(),
                                   QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty()) {
            startDetached(changeAvatarFrom(path), kTag);
        }
    });
    dialog->open();
}

QCoro::Task<> GroupManagePage::changeAvatarFrom(QString filePath) {
    QPointer<GroupManagePage> self(this);
    uploading_->show();
    try {
        co_await controller_->changeAvatar(std::move(filePath), QStringLiteral("avatar"), nullptr);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "avatar failed:" << e.what();
        if (self) {
            self->_notice(QStringLiteral("头像更新失败"));
        }
    }
    if (self) {
        self->uploading_->hide();
    }
}

QCoro::Task<> GroupManagePage::editName() {
    QPointer<GroupManagePage> self(this);
    if (!controller_->can(GroupAction::rename)) {
        co_return;
    }
    QWidget *parent = this;
    const std::optional<QString> name =
        co_await promptText(parent, QStringLiteral("修改群名称"), QStringLiteral("输入群名称"),
                            controller_->group().name(), QStringLiteral("确定"));
    if (!self || !name || name->isEmpty()) {
        co_return;
    }
    try {
        co_await self->controller_->rename(*name);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("修改失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::editAnnouncement() {
    QPointer<GroupManagePage> self(this);
    if (!controller_->can(GroupAction::editAnnouncement)) {
        co_return;
    }
    QWidget *parent = this;
    const std::optional<QString> text =
        co_await promptLines(parent, QStringLiteral("修改群公告"), QStringLiteral("输入群公告内容"),
                             controller_->group().announcement(), kAnnouncementLines);
    if (!self || !text) {
        co_return;
    }
    try {
        co_await self->controller_->setAnnouncement(*text);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("设置失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::toggleMuteAll(bool on) {
    QPointer<GroupManagePage> self(this);
    try {
        co_await controller_->setMuteAll(on);
    } catch (const std::exception &e) {
        if (self) {
            self->muteAll_->setChecked(self->controller_->group().muteAll());
            self->_notice(QStringLiteral("设置失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::setAdmin(QString userId) {
    QPointer<GroupManagePage> self(this);
    try {
        co_await controller_->toggleAdmin(std::move(userId));
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::kick(QString userId) {
    QPointer<GroupManagePage> self(this);
    const MemberRecord *m = controller_->memberById(userId);
    if (!m || !controller_->canKick(*m)) {
        co_return;
    }
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(
        parent, QStringLiteral("移除 ") + m->nickname() + QStringLiteral("？"), QString(),
        QStringLiteral("确定"));
    if (!ok || !self) {
        co_return;
    }
    try {
        co_await self->controller_->kick(userId);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::addMembers() {
    QPointer<GroupManagePage> self(this);
    if (!controller_->can(GroupAction::invite)) {
        co_return;
    }
    QList<UserRecord> candidates;
    try {
        candidates = co_await controller_->inviteCandidates();
    } catch (const std::exception &) {
        if (self) {
            self->_notice(QStringLiteral("加载好友失败"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (candidates.isEmpty()) {
        _notice(QStringLiteral("没有可邀请的好友"));
        co_return;
    }
    QWidget *parent = this;
    const std::optional<QStringList> chosen =
        co_await chooseInvitees(parent, std::move(candidates), true);
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }
    try {
        co_await self->controller_->addMembers(*chosen);
        if (self) {
            self->_notice(QStringLiteral("已添加"));
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("添加失败：") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> GroupManagePage::dissolve() {
    QPointer<GroupManagePage> self(this);
    if (!controller_->can(GroupAction::dissolve)) {
        co_return;
    }
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(
        parent, QStringLiteral("解散群聊"), QStringLiteral("解散后群聊将被永久删除，无法恢复。"),
        QStringLiteral("解散"));
    if (!ok || !self) {
        co_return;
    }
    try {
        co_await self->controller_->dissolve();
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

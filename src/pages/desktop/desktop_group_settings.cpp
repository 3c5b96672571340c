#include "pages/desktop/desktop_group_settings.h"

#include "pages/desktop/invite_members_dialog.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/upload_service.h"
#include "state/conversation_state.h"
#include "state/group_settings_controller.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "theme/group_theme.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"
#include "widgets/multiline_prompt_dialog.h"
#include "widgets/notice.h"
#include "widgets/painted_avatar.h"
#include "widgets/progress_ring.h"
#include "widgets/text_prompt_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace G = GroupTheme;
namespace T = DesktopTheme;

namespace {

constexpr const char *kTag = "[group] ";
constexpr int kAnnouncementLines = 2;
constexpr int kAnnouncementEditLines = 5;

// The group's round picture; for those who may change it, a small green
// camera at its lower right.
class GroupAvatarButton : public QToolButton {
public:
    explicit GroupAvatarButton(QWidget *parent) : QToolButton(parent), painter_(this) {
        const int d = 2 * G::groupAvatarRadius;
        setFixedSize(d, d);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    void set(QString url, QString name, QString seed, bool badge) {
        url_ = std::move(url);
        name_ = std::move(name);
        seed_ = std::move(seed);
        badge_ = badge;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        painter_.draw(p, QRectF(rect()), url_, name_.isEmpty() ? QStringLiteral("?") : name_, seed_,
                      PaintedAvatar::Shape::circle);
        if (hasFocus()) {
            p.setPen(QPen(AppTheme::light.accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        if (!badge_) {
            return;
        }
        const QRectF b(width() - G::cameraBadge, height() - G::cameraBadge, G::cameraBadge,
                       G::cameraBadge);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(AppTheme::light.accent);
        p.drawEllipse(b.adjusted(0.75, 0.75, -0.75, -0.75));
        // A tiny camera: body and lens.
        const QRectF body = b.adjusted(4.5, 6, -4.5, -4.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(body, 1, 1);
        p.setBrush(AppTheme::light.accent);
        p.drawEllipse(body.center(), body.height() / 3.2, body.height() / 3.2);
    }

private:
    PaintedAvatar painter_;
    QString url_;
    QString name_;
    QString seed_;
    bool badge_ = false;
};

QWidget *card(QVBoxLayout *into) {
    auto *c = new QWidget;
    c->setObjectName(QStringLiteral("groupCard"));
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#groupCard { background: %1; border-radius: %2px; }")
                         .arg(AppStyle::css(AppTheme::light.surface))
                         .arg(G::cardRadius));
    into->addWidget(c);
    return c;
}

// At most `lines` lines of `text` at `width`, the last one cut with an ellipsis.
QString elideLines(const QString &text, const QFont &font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            out += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        } else {
            out += part;
        }
    }
    layout.endLayout();
    return out;
}

}  // namespace

DesktopGroupSettings::DesktopGroupSettings(QString groupId, QString convId,
                                           ConversationState *conversations,
                                           std::function<void()> onMembersChanged,
                                           std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent)
    , convId_(std::move(convId))
    , onMembersChanged_(std::move(onMembersChanged))
    , onClosed_(std::move(onClosed)) {
    controller_ = new GroupSettingsController(std::move(groupId), conversations, this);
    setObjectName(QStringLiteral("groupSettings"));
    setAccessibleName(QStringLiteral("群设置"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(G::panelWidth);
    setStyleSheet(
        QStringLiteral("#groupSettings { background: %1; border-left: 1px solid %2; }")
            .arg(AppStyle::css(G::panelBackground), AppStyle::css(AppTheme::light.divider)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("群设置"));
    header->setObjectName(QStringLiteral("groupSettingsTitle"));
    header->setFixedHeight(T::panelHeaderHeight);
    header->setContentsMargins(T::panelPadding, 0, T::panelPadding, 0);
    AppStyle::setTextStyle(header, T::panelHeader);
    outer->addWidget(header);
    auto *divider = new QWidget;
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppStyle::css(AppTheme::light.divider)));
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    stack_ = new QStackedWidget;
    auto *spinPage = new QWidget;
    auto *spl = new QVBoxLayout(spinPage);
    auto *ring = new ProgressRing(spinPage, AppTheme::light.accent);
    ring->setObjectName(QStringLiteral("groupSettingsSpinner"));
    ring->setFixedSize(24, 24);
    spl->addWidget(ring, 0, Qt::AlignCenter);
    stack_->addWidget(spinPage);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupSettingsBody"));
    content->setStyleSheet(QStringLiteral("#groupSettingsBody { background: %1; }")
                               .arg(AppStyle::css(G::panelBackground)));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(T::panelPadding, T::panelPadding, T::panelPadding, T::panelPadding);
    col->setSpacing(T::panelPadding);

    // Group card.
    QWidget *groupCard = card(col);
    auto *gl = new QHBoxLayout(groupCard);
    gl->setContentsMargins(G::cardPadding, G::cardPadding, G::cardPadding, G::cardPadding);
    avatar_ = new GroupAvatarButton(groupCard);
    avatar_->setObjectName(QStringLiteral("groupAvatarButton"));
    gl->addWidget(avatar_);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("groupName"));
    AppStyle::setTextStyle(name_, AppTheme::light.titleSmall);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("groupMemberCount"));
    AppStyle::setTextStyle(count_, AppTheme::light.labelMedium);
    names->addWidget(name_);
    names->addWidget(count_);
    gl->addLayout(names, 1);
    edit_ = new QPushButton(QStringLiteral("编辑"));
    edit_->setObjectName(QStringLiteral("groupRenameButton"));
    edit_->setAccessibleName(QStringLiteral("修改群名称"));
    edit_->setToolTip(QStringLiteral("修改群名称"));
    edit_->setFlat(true);
    edit_->setCursor(Qt::PointingHandCursor);
    edit_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }")
                             .arg(AppStyle::css(AppTheme::light.accent)));
    gl->addWidget(edit_);
    upload_ = new QProgressBar;
    upload_->setObjectName(QStringLiteral("groupAvatarUpload"));
    upload_->setAccessibleName(QStringLiteral("上传进度"));
    upload_->setRange(0, 100);
    upload_->setTextVisible(false);
    upload_->setFixedHeight(4);
    upload_->hide();
    col->addWidget(upload_);

    // Announcement card.
    announcementCard_ = card(col);
    auto *al = new QVBoxLayout(announcementCard_);
    al->setContentsMargins(0, 0, 0, 0);
    announcement_ = new QPushButton;
    announcement_->setObjectName(QStringLiteral("groupAnnouncementButton"));
    announcement_->setFlat(true);
    announcement_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; padding: %1px; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(G::cardPadding)
            .arg(AppStyle::css(T::rowHover)));
    auto *annRow = new QHBoxLayout(announcement_);
    annRow->setContentsMargins(G::cardPadding, 8, G::cardPadding, 8);
    auto *annIcon = new QLabel(QStringLiteral("📢"));
    annIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *annText = new QLabel;
    annText->setObjectName(QStringLiteral("groupAnnouncementText"));
    annText->setWordWrap(true);
    annText->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppStyle::setTextStyle(annText, AppTheme::light.bodySmall);
    auto *chevron = new QLabel(QStringLiteral("›"));
    chevron->setObjectName(QStringLiteral("groupAnnouncementChevron"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    annRow->addWidget(annIcon, 0, Qt::AlignTop);
    annRow->addWidget(annText, 1);
    annRow->addWidget(chevron);
    al->addWidget(announcement_);

    // Members.
    caption_ = new QLabel;
    caption_->setObjectName(QStringLiteral("groupMembersCaption"));
    AppStyle::setTextStyle(caption_, AppTheme::light.labelMedium);
    col->addWidget(caption_);
    QWidget *membersCard = card(col);
    auto *ml = new QVBoxLayout(membersCard);
    ml->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("groupMemberSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索成员"));
    search_->setAccessibleName(QStringLiteral("搜索成员"));
    search_->setClearButtonEnabled(true);
    ml->addWidget(search_);
    grid_ = new GroupMemberGrid(membersCard);
    ml->addWidget(grid_);

    // Do not disturb.
    QWidget *muteCard = card(col);
    auto *mul = new QHBoxLayout(muteCard);
    mul->setContentsMargins(G::cardPadding, 0, G::cardPadding, 0);
    muteCard->setFixedHeight(G::rowHeight);
    auto *muteLabel = new QLabel(QStringLiteral("消息免打扰"));
    AppStyle::setTextStyle(muteLabel, AppTheme::light.bodyMedium);
    mute_ = new QCheckBox;
    mute_->setObjectName(QStringLiteral("groupMuteSwitch"));
    mute_->setAccessibleName(QStringLiteral("消息免打扰"));
    mute_->setCursor(Qt::PointingHandCursor);
    muteLabel->setBuddy(mute_);
    mul->addWidget(muteLabel, 1);
    mul->addWidget(mute_);

    // Leave or dissolve.
    QWidget *dangerCard = card(col);
    auto *dl = new QVBoxLayout(dangerCard);
    dl->setContentsMargins(0, 0, 0, 0);
    danger_ = new QPushButton;
    danger_->setObjectName(QStringLiteral("groupDangerButton"));
    danger_->setFlat(true);
    danger_->setCursor(Qt::PointingHandCursor);
    danger_->setFixedHeight(G::rowHeight);
    danger_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(AppStyle::css(AppTheme::danger), AppStyle::css(T::rowHover)));
    dl->addWidget(danger_);
    col->addStretch(1);
    scroll->setWidget(content);
    stack_->addWidget(scroll);
    outer->addWidget(stack_, 1);

    connect(avatar_, &QToolButton::clicked, this, &DesktopGroupSettings::pickAvatar);
    connect(edit_, &QPushButton::clicked, this, [this] { startDetached(renameGroup(), kTag); });
    connect(announcement_, &QPushButton::clicked, this,
            [this] { startDetached(editAnnouncement(), kTag); });
    connect(search_, &QLineEdit::textChanged, this, &DesktopGroupSettings::_syncMembers);
    connect(grid_, &GroupMemberGrid::addRequested, this,
            [this] { startDetached(inviteMembers(), kTag); });
    connect(grid_, &GroupMemberGrid::kickRequested, this,
            [this](const QString &id) { startDetached(kickMember(id), kTag); });
    connect(grid_, &GroupMemberGrid::menuRequested, this, &DesktopGroupSettings::showChipMenu);
    // The switch shows the list's state; a click asks the list to change it.
    connect(mute_, &QCheckBox::clicked, this, [this](bool on) {
        mute_->setChecked(controller_->muted());
        controller_->setMuted(on).then([] {},
                                       [](const std::exception &e) {
                                           qInfo().noquote() << kTag << "mute failed:" << e.what();
                                       });
    });
    connect(danger_, &QPushButton::clicked, this, [this] {
        if (controller_->can(GroupAction::dissolve)) {
            startDetached(dissolveGroup(), kTag);
        } else {
            startDetached(leaveGroup(), kTag);
        }
    });
    connect(controller_, &GroupSettingsController::changed, this, &DesktopGroupSettings::_sync);
    // Only the switch depends on the conversation list; the chips are not rebuilt for it.
    connect(controller_, &GroupSettingsController::listChanged, this,
            [this] { mute_->setChecked(controller_->muted()); });
    connect(controller_, &GroupSettingsController::membersChanged, this, [this] {
        if (onMembersChanged_) {
            onMembersChanged_();
        }
    });
    connect(controller_, &GroupSettingsController::closed, this, &DesktopGroupSettings::_closeChat);
    connect(controller_, &GroupSettingsController::removedByServer, this,
            [this](const QString &text) {
                _notice(text);
                _closeChat();
            });
    _sync();
    startDetached(controller_->load(), kTag);
}

DesktopGroupSettings::~DesktopGroupSettings() = default;

void DesktopGroupSettings::_notice(const QString &text) {
    if (isVisible()) {
        Notice::show(this, text);
    }
}

void DesktopGroupSettings::_closeChat() {
    if (closing_) {
        return;
    }
    closing_ = true;
    if (onClosed_) {
        // Closing the chat deletes this panel; nothing of it is used after.
        auto close = onClosed_;
        close();
    }
}

void DesktopGroupSettings::_sync() {
    const GroupSettingsController &c = *controller_;
    const bool showSpinner = c.loading() && !c.loadedOnce();
    stack_->setCurrentIndex(showSpinner ? 0 : 1);
    const GroupRecord &g = c.group();
    const bool manager = c.can(GroupAction::rename);
    const QString shown = g.name().isEmpty() ? convId_ : g.name();
    static_cast<GroupAvatarButton *>(avatar_)->set(UploadService::resolve(g.avatarUrl()), g.name(),
                                                   c.groupId(), manager);
    avatar_->setEnabled(manager);
    const QString avatarName = manager ? QStringLiteral("更换群头像") : QStringLiteral("群头像");
    avatar_->setAccessibleName(avatarName);
    avatar_->setToolTip(avatarName);
    avatar_->setFocusPolicy(manager ? Qt::StrongFocus : Qt::NoFocus);
    name_->setText(name_->fontMetrics().elidedText(shown, Qt::ElideRight, G::panelWidth - 160));
    name_->setAccessibleName(shown);
    count_->setText(QString::number(c.memberCount()) + QStringLiteral(" 位成员"));
    edit_->setVisible(manager);

    const QString text = g.announcement();
    const bool annManager = c.can(GroupAction::editAnnouncement);
    announcementCard_->setVisible(annManager || !text.isEmpty());
    auto *annText = announcement_->findChild<QLabel *>(QStringLiteral("groupAnnouncementText"));
    auto *chevron = announcement_->findChild<QLabel *>(QStringLiteral("groupAnnouncementChevron"));
    const int textWidth = G::panelWidth - 2 * T::panelPadding - 4 * G::cardPadding - 24;
    annText->setText(text.isEmpty()
                         ? QStringLiteral("设置群公告")
                         : elideLines(text, annText->font(), textWidth, kAnnouncementLines));
    annText->setStyleSheet(
        text.isEmpty() ? QStringLiteral("color: %1;").arg(AppStyle::css(AppTheme::light.textFaint))
                       : QString());
    chevron->setVisible(annManager);
    announcement_->setEnabled(annManager);
    announcement_->setFocusPolicy(annManager ? Qt::StrongFocus : Qt::NoFocus);
    announcement_->setAccessibleName(annManager
                                         ? QStringLiteral("编辑群公告：") +
                                               (text.isEmpty() ? QStringLiteral("未设置") : text)
                                         : QStringLiteral("群公告：") + text);
    int lineHeight = annText->fontMetrics().lineSpacing();
    annText->setMaximumHeight(lineHeight * kAnnouncementLines + 2);

    caption_->setText(QStringLiteral("群成员 (") + QString::number(c.members().size()) +
                      QStringLiteral(")"));
    search_->setVisible(c.members().size() > G::searchThreshold);
    if (!search_->isVisible() && !search_->text().isEmpty()) {
        search_->clear();  // runs _syncMembers
    } else {
        _syncMembers();
    }
    mute_->setChecked(c.muted());
    const bool owner = c.can(GroupAction::dissolve);
    danger_->setText(owner ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊"));
    danger_->setAccessibleName(danger_->text());
    if (!c.loading()) {
        Q_EMIT refreshed();
    }
}

void DesktopGroupSettings::_syncMembers() {
    const GroupSettingsController &c = *controller_;
    const QList<MemberRecord> shown =
        c.matching(search_->isVisible() ? search_->text() : QString());
    QList<MemberChip> chips;
    chips.reserve(shown.size() + 1);
    for (const MemberRecord &m : shown) {
        MemberChip chip;
        chip.id = m.id();
        chip.nickname = m.nickname();
        chip.name =
            (!c.myId().isEmpty() && m.id() == c.myId()) ? QStringLiteral("我") : m.nickname();
        chip.avatarUrl = UploadService::resolve(m.avatarUrl());
        chip.role = m.role();
        chip.kickable = c.canKick(m);
        chip.hasMenu = chip.kickable || c.canToggleAdmin(m);
        chips.append(std::move(chip));
    }
    if (c.can(GroupAction::invite)) {
        MemberChip add;
        add.isAdd = true;
        chips.append(add);
    }
    grid_->chipModel()->setChips(std::move(chips));
}

void DesktopGroupSettings::showChipMenu(const QString &userId, const QPoint &globalPos) {
    const MemberRecord *m = controller_->memberById(userId);
    if (!m) {
        return;
    }
    const bool kickable = controller_->canKick(*m);
    const bool admin = controller_->canToggleAdmin(*m);
    if (!kickable && !admin) {
        return;
    }
    if (menu_) {
        menu_->close();
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("groupChipMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(m->nickname());
    const QString &id = userId;
    if (kickable) {
        QAction *kick = menu->addAction(QStringLiteral("移出群聊"));
        kick->setObjectName(QStringLiteral("chipKick"));
        connect(kick, &QAction::triggered, this,
                [this, id] { startDetached(kickMember(id), kTag); });
    }
    if (admin) {
        const bool isAdmin = m->role() > MemberRecord::member;
        QAction *toggle =
            menu->addAction(isAdmin ? QStringLiteral("撤销管理员") : QStringLiteral("设为管理员"));
        toggle->setObjectName(QStringLiteral("chipToggleAdmin"));
        connect(toggle, &QAction::triggered, this,
                [this, id] { startDetached(toggleAdmin(id), kTag); });
    }
    menu_ = menu;
    connect(menu, &QMenu::aboutToHide, this, [this] { menu_ = nullptr; });
    menu->popup(globalPos);
}

QCoro::Task<> DesktopGroupSettings::renameGroup() {
    QPointer<DesktopGroupSettings> self(this);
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

void DesktopGroupSettings::pickAvatar() {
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

QCoro::Task<> DesktopGroupSettings::changeAvatarFrom(QString filePath) {
    QPointer<DesktopGroupSettings> self(this);
    auto *control = new UploadControl(this);
    QPointer<UploadControl> guard(control);
    upload_->setValue(0);
    upload_->show();
    connect(control, &UploadControl::progress, this, [this](qint64 sent, qint64 total) {
        if (total > 0) {
            upload_->setValue(int(std::clamp<qint64>(sent * 100 / total, 0, 100)));
        }
    });
    try {
        co_await controller_->changeAvatar(std::move(filePath), QStringLiteral("image"), guard);
        if (self) {
            self->_notice(QStringLiteral("群头像已更新"));
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("上传失败: ") + ApiException::textOf(e));
        }
    }
    if (self) {
        self->upload_->hide();
    }
    if (guard) {
        guard->deleteLater();
    }
}

QCoro::Task<> DesktopGroupSettings::editAnnouncement() {
    QPointer<DesktopGroupSettings> self(this);
    if (!controller_->can(GroupAction::editAnnouncement)) {
        co_return;
    }
    QWidget *parent = this;
    const std::optional<QString> text =
        co_await promptLines(parent, QStringLiteral("群公告"), QStringLiteral("输入群公告内容"),
                             controller_->group().announcement(), kAnnouncementEditLines);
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

QCoro::Task<> DesktopGroupSettings::inviteMembers() {
    QPointer<DesktopGroupSettings> self(this);
    if (!controller_->can(GroupAction::invite)) {
        co_return;
    }
    QList<UserRecord> candidates;
    try {
        candidates = co_await controller_->inviteCandidates();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friends failed:" << e.what();
        if (self) {
            self->_notice(QStringLiteral("加载好友失败"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (candidates.isEmpty()) {
        _notice(QStringLiteral("所有好友都已在群中"));
        co_return;
    }
    QWidget *parent = this;
    const std::optional<QStringList> chosen =
        co_await chooseInvitees(parent, std::move(candidates));
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }
    try {
        co_await self->controller_->addMembers(*chosen);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("邀请失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopGroupSettings::toggleAdmin(QString userId) {
    QPointer<DesktopGroupSettings> self(this);
    const MemberRecord *m = controller_->memberById(userId);
    if (!m || !controller_->canToggleAdmin(*m)) {
        co_return;
    }
    const bool isAdmin = m->role() > MemberRecord::member;
    const QString q = QStringLiteral("\"") + m->nickname() + QStringLiteral("\"");
    QString title = isAdmin ? QStringLiteral("撤销 ") + q + QStringLiteral(" 管理员？")
                            : QStringLiteral("设 ") + q + QStringLiteral(" 为管理员？");
    QWidget *parent = this;
    const bool ok =
        co_await confirmDestructive(parent, std::move(title), QString(), QStringLiteral("确定"));
    if (!ok || !self) {
        co_return;
    }
    try {
        co_await self->controller_->toggleAdmin(userId);
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopGroupSettings::kickMember(QString userId) {
    QPointer<DesktopGroupSettings> self(this);
    const MemberRecord *m = controller_->memberById(userId);
    if (!m || !controller_->canKick(*m)) {
        co_return;
    }
    QString title = QStringLiteral("移出 \"") + m->nickname() + QStringLiteral("\"？");
    QWidget *parent = this;
    const bool ok =
        co_await confirmDestructive(parent, std::move(title), QString(), QStringLiteral("移出"));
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

QCoro::Task<> DesktopGroupSettings::leaveGroup() {
    QPointer<DesktopGroupSettings> self(this);
    if (!controller_->can(GroupAction::leave)) {
        co_return;
    }
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(parent, QStringLiteral("退出群聊？"),
                                                QStringLiteral("退出后将不再收到该群消息"),
                                                QStringLiteral("退出"));
    if (!ok || !self) {
        co_return;
    }
    try {
        co_await self->controller_->leave();
    } catch (const std::exception &e) {
        if (self) {
            self->_notice(QStringLiteral("操作失败: ") + ApiException::textOf(e));
        }
    }
}

QCoro::Task<> DesktopGroupSettings::dissolveGroup() {
    QPointer<DesktopGroupSettings> self(this);
    if (!controller_->can(GroupAction::dissolve)) {
        co_return;
    }
    QWidget *parent = this;
    const bool ok = co_await confirmDestructive(parent, QStringLiteral("解散群聊？"),
                                                QStringLiteral("解散后所有成员退出，数据不可恢复"),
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

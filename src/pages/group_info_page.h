#pragma once

#include "pages/group_members_sheet.h"
#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

class ConversationState;
class GroupMemberGrid;

class GroupSettingsController;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "群聊信息" (phone): the group's header, a grid of its first members, its
// name and announcement, pin and do-not-disturb, clearing the history,
// complaints, and leaving (dissolving is on "群管理"). Owners and
// administrators reach "群管理" and may remove members. The state and
// requests are GroupSettingsController's.
class GroupInfoPage : public PageFrame {
    Q_OBJECT
public:
    GroupInfoPage(QString groupId, ConversationState *conversations, Router *router,
                  QWidget *parent = nullptr);

    GroupSettingsController *controller() const { return controller_; }
    bool manager() const;
    QToolButton *settingsButton() const { return settings_; }
    QLabel *nameLabel() const { return name_; }
    QLabel *countLabel() const { return count_; }
    GroupMemberGrid *memberGrid() const { return grid_; }
    QPushButton *allMembersLink() const { return all_; }
    QPushButton *nameRow() const { return nameRow_; }
    QPushButton *announcementRow() const { return announcementRow_; }
    QCheckBox *pinSwitch() const { return pin_; }
    QCheckBox *muteSwitch() const { return mute_; }
    QPushButton *leaveRow() const { return leave_; }
    GroupMembersSheet *memberSheet() const { return sheet_; }

    void onTapMember(const QString &userId);
    void viewAllMembers(bool removeMode);
    QCoro::Task<> togglePin(bool on);
    QCoro::Task<> toggleMute(bool on);
    QCoro::Task<> clearHistory();
    QCoro::Task<> leave();
    QCoro::Task<> kick(QString userId);

private:
    void _sync();
    void _notice(const QString &text);
    void _openManage();
    QString _key() const;

    GroupSettingsController *controller_ = nullptr;
    QPointer<ConversationState> conversations_;
    QStackedWidget *stack_ = nullptr;
    QToolButton *settings_ = nullptr;
    QWidget *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *count_ = nullptr;
    GroupMemberGrid *grid_ = nullptr;
    QPushButton *all_ = nullptr;
    QPushButton *nameRow_ = nullptr;
    QPushButton *announcementRow_ = nullptr;
    QCheckBox *pin_ = nullptr;
    QCheckBox *mute_ = nullptr;
    QPushButton *clear_ = nullptr;
    QPushButton *complaint_ = nullptr;
    QPushButton *leave_ = nullptr;
    QPointer<GroupMembersSheet> sheet_;
    bool leaving_ = false;
};

#pragma once

#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>

class ContactListModel;
class ConversationState;
class GroupSettingsController;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ProgressRing;

// "群管理" (phone): the group's picture, name and announcement, the
// all-members mute, the members with their menus and "添加成员", and for
// the owner "解散群聊". The rules and requests are GroupSettingsController's,
// shared with the desktop panel.
class GroupManagePage : public PageFrame {
    Q_OBJECT
public:
    GroupManagePage(QString groupId, ConversationState *conversations, Router *router,
                    QWidget *parent = nullptr);

    GroupSettingsController *controller() const { return controller_; }
    QPushButton *avatarRow() const { return avatarRow_; }
    QPushButton *nameRow() const { return nameRow_; }
    QPushButton *announcementRow() const { return announcementRow_; }
    QCheckBox *muteAllSwitch() const { return muteAll_; }
    QPushButton *addRow() const { return addRow_; }
    ContactListModel *memberModel() const { return members_; }
    QListView *memberList() const { return list_; }
    QPushButton *dissolveRow() const { return dissolve_; }
    // The entries of a member's menu ("设为管理员" / "取消管理员", "移除"); none without one.
    QStringList menuFor(const QString &userId) const;

    void pickAvatar();
    QCoro::Task<> changeAvatarFrom(QString filePath);
    QCoro::Task<> editName();
    QCoro::Task<> editAnnouncement();
    QCoro::Task<> toggleMuteAll(bool on);
    QCoro::Task<> setAdmin(QString userId);
    QCoro::Task<> kick(QString userId);
    QCoro::Task<> addMembers();
    QCoro::Task<> dissolve();

private:
    void _sync();
    void _notice(const QString &text);
    void _goHome();
    void _showMenu(const QString &userId, const QPoint &globalPos);

    GroupSettingsController *controller_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QPushButton *avatarRow_ = nullptr;
    ProgressRing *uploading_ = nullptr;
    QPushButton *nameRow_ = nullptr;
    QPushButton *announcementRow_ = nullptr;
    QCheckBox *muteAll_ = nullptr;
    QPushButton *addRow_ = nullptr;
    ContactListModel *members_ = nullptr;
    QListView *list_ = nullptr;
    QPushButton *dissolve_ = nullptr;
    bool leaving_ = false;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ConversationState;
class GroupMemberGrid;
class GroupSettingsController;
class QCheckBox;
class QLabel;
class QLineEdit;

class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// "群设置" beside an open group chat: the group's avatar, name, member
// count and announcement, the member chips, find in the chat, the user's own
// do-not-disturb, the all-members mute and the red leave (or, for the owner,
// dissolve) row. What is offered
// follows the viewer's role; every failure is a short notice and changes
// nothing. The state and rules live in GroupSettingsController.
class DesktopGroupSettings : public QWidget {
    Q_OBJECT
public:
    // `onMembersChanged` runs after members, name or avatar changed here;
    // `onClosed` after the user left or dissolved the group (or the server
    // says the user is out).
    DesktopGroupSettings(QString groupId, QString convId, ConversationState *conversations,
                         std::function<void()> onMembersChanged, std::function<void()> onClosed,
                         QWidget *parent = nullptr);
    ~DesktopGroupSettings() override;

    GroupSettingsController *controller() const { return controller_; }
    QString convId() const { return convId_; }

    QToolButton *avatarButton() const { return avatar_; }
    QLabel *nameLabel() const { return name_; }
    QLabel *countLabel() const { return count_; }
    QPushButton *editButton() const { return edit_; }
    QWidget *announcementCard() const { return announcementCard_; }
    QPushButton *announcementButton() const { return announcement_; }
    QLabel *membersCaption() const { return caption_; }
    QLineEdit *searchField() const { return search_; }
    GroupMemberGrid *memberGrid() const { return grid_; }
    QCheckBox *muteSwitch() const { return mute_; }
    // "全员禁言", shown to the owner and administrators.
    QCheckBox *muteAllSwitch() const { return muteAll_; }
    QWidget *muteAllRow() const { return muteAllRow_; }
    QPushButton *findButton() const { return find_; }
    QPushButton *dangerButton() const { return danger_; }
    QProgressBar *uploadProgress() const { return upload_; }
    // The chip menu last opened (null when none is open).
    QMenu *chipMenu() const { return menu_; }

    // The actions, as the controls run them.
    QCoro::Task<> renameGroup();
    void pickAvatar();
    QCoro::Task<> changeAvatarFrom(QString filePath);
    QCoro::Task<> editAnnouncement();
    QCoro::Task<> inviteMembers();
    QCoro::Task<> toggleAdmin(QString userId);
    QCoro::Task<> kickMember(QString userId);
    QCoro::Task<> transferTo(QString userId);
    QCoro::Task<> setMuteAll(bool on);
    QCoro::Task<> leaveGroup();
    QCoro::Task<> dissolveGroup();
    void showChipMenu(const QString &userId, const QPoint &globalPos);

Q_SIGNALS:
    // The panel drew the controller's state (after each load).
    void refreshed();
    // "查找聊天记录": whoever holds the chat opens find in it.
    void findRequested();

private:
    void _sync();
    void _syncMembers();
    void _notice(const QString &text);
    void _closeChat();

    QString convId_;
    GroupSettingsController *controller_ = nullptr;
    std::function<void()> onMembersChanged_;
    std::function<void()> onClosed_;
    QStackedWidget *stack_ = nullptr;
    QToolButton *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *count_ = nullptr;
    QPushButton *edit_ = nullptr;
    QWidget *announcementCard_ = nullptr;
    QPushButton *announcement_ = nullptr;
    QLabel *caption_ = nullptr;
    QLineEdit *search_ = nullptr;
    GroupMemberGrid *grid_ = nullptr;
    QCheckBox *mute_ = nullptr;
    QWidget *muteAllRow_ = nullptr;
    QCheckBox *muteAll_ = nullptr;
    QPushButton *find_ = nullptr;
    QPushButton *danger_ = nullptr;
    QProgressBar *upload_ = nullptr;
    QPointer<QMenu> menu_;
    bool closing_ = false;
};

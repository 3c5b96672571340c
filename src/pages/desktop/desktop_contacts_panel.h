#pragma once

#include "models/conversation_item.h"
#include "utils/tovi_link.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class AddFriendDialog;
class ContactListDelegate;
class ContactListModel;
class ContactsState;
class ContactsTabBar;
class CreateGroupDialog;
class GroupRecord;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class SocialBadgesState;
class UserRecord;

// The contacts tab's middle column: "通讯录" with the add-friend and
// create-group buttons, one search field over three tabs (friends by letter,
// groups, received requests with 同意/拒绝 and the count badge). A friend
// or group opens its conversation through `open`. Live through ContactsState.
class DesktopContactsPanel : public QWidget {
    Q_OBJECT
public:
    enum Tab { friendsTab = 0, groupsTab = 1, requestsTab = 2 };

    DesktopContactsPanel(ContactsState &contacts, SocialBadgesState *badges,
                         std::function<void(const ConversationItem &)> open,
                         QWidget *parent = nullptr);

    ContactsState &contacts() const { return contacts_; }
    int tab() const;
    void setTab(int tab);
    QLineEdit *searchField() const { return search_; }
    QListView *list(int tab) const { return lists_.at(std::size_t(tab)); }
    ContactListModel *model(int tab) const { return models_.at(std::size_t(tab)); }
    ContactsTabBar *tabBar() const { return tabs_; }
    QToolButton *addFriendButton() const { return addButton_; }
    QToolButton *createGroupButton() const { return groupButton_; }
    bool showsSpinner() const;
    // The line shown instead of the tab's list ("" while it has rows).
    QString emptyText(int tab) const;
    // The badge on "好友申请": every request listed, 0 for none.
    int badgeCount() const;

    // The conversation a friend or group row opens.
    static ConversationItem conversationFor(const UserRecord &f);
    static ConversationItem conversationFor(const GroupRecord &g);

    AddFriendDialog *openAddFriend(const QString &query = {});
    CreateGroupDialog *openCreateGroup();
    // A "tovi:" link: the add-friend dialog searching for its 汀语号, or the
    // user's card when the search finds exactly that user.
    void openLink(const ToviLink &link);

    // Where the menu's screens ("好友分组", "我的二维码") are opened.
    void setNavigator(std::function<void(const QString &location)> navigate) {
        navigate_ = std::move(navigate);
    }
    QToolButton *moreButton() const { return moreButton_; }

    void acceptRequest(int row);
    void rejectRequest(int row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _rebuild();
    void _rebuildFriends();
    void _rebuildGroups();
    void _rebuildRequests();
    void _syncBody();
    void _activate(int tab, int row);
    void _onTabChanged(int tab);

    ContactsState &contacts_;
    QPointer<SocialBadgesState> badges_;
    std::function<void(const ConversationItem &)> open_;
    QLineEdit *search_ = nullptr;
    ContactsTabBar *tabs_ = nullptr;
    QToolButton *addButton_ = nullptr;
    QToolButton *groupButton_ = nullptr;
    QToolButton *moreButton_ = nullptr;
    std::function<void(const QString &)> navigate_;
    QStackedWidget *body_ = nullptr;
    QWidget *spinner_ = nullptr;
    std::array<QStackedWidget *, 3> pages_{};
    std::array<QListView *, 3> lists_{};
    std::array<ContactListModel *, 3> models_{};
    std::array<QLabel *, 3> empties_{};
    QPointer<AddFriendDialog> addDialog_;
};

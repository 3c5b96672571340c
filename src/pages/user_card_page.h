#pragma once

#include "models/group_record.h"
#include "models/user_record.h"
#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <optional>

class AuthState;
class BusyButton;
class ContactListModel;
class ContactsState;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "个人信息": one user as the signed-in user sees them, the groups both are
// in, and "发消息" for a friend or "加好友" for anyone else.
class UserCardPage : public PageFrame {
    Q_OBJECT
public:
    // Common groups shown on the card before "查看全部共同群聊".
    static constexpr int kGroupsShown = 3;

    UserCardPage(QString userId, AuthState &auth, ContactsState &contacts, Router *router,
                 QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    bool isFriend() const { return friend_; }
    bool sent() const { return sent_; }
    const QList<GroupRecord> &commonGroups() const { return groups_; }
    QString shownName() const;
    QPushButton *actionButton() const;
    QPushButton *allGroupsLink() const { return allGroups_; }
    QWidget *content() const { return content_; }

    QCoro::Task<> load();
    // "加好友": asks for the verification message, then sends the request.
    QCoro::Task<> addFriend();

Q_SIGNALS:
    void loaded();

private:
    void _apply();
    void _openChat();
    void _openGroupChat(const GroupRecord &group);
    void _showAllGroups();

    QString uid_;
    AuthState &auth_;
    ContactsState &contacts_;
    std::optional<UserRecord> user_;
    QList<GroupRecord> groups_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool friend_ = false;
    std::optional<QString> remark_;
    bool sending_ = false;
    bool sent_ = false;

    QStackedWidget *body_ = nullptr;
    QLabel *errorText_ = nullptr;
    QWidget *content_ = nullptr;
    QVBoxLayout *contentLayout_ = nullptr;
    BusyButton *action_ = nullptr;
    QPushButton *allGroups_ = nullptr;
};

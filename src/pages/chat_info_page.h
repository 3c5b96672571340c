#pragma once

#include "models/user_record.h"
#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <optional>

class ContactsState;
class ConversationState;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "聊天信息" of a one-to-one chat on the phone layout: the friend, the
// remark, do-not-disturb and pin, clearing the history and deleting the
// friend.
class ChatInfoPage : public PageFrame {
    Q_OBJECT
public:
    ChatInfoPage(QString conversationKey, const std::optional<QString> &peerId,
                 ContactsState &contacts, ConversationState &conversations, Router *router,
                 QWidget *parent = nullptr);

    const std::optional<UserRecord> &profile() const { return profile_; }
    const std::optional<QString> &remark() const { return remark_; }
    // The key of the listed conversation this page works on; absent when none.
    const std::optional<QString> &listedKey() const { return listedKey_; }
    QString peerId() const { return peer_; }
    QCheckBox *muteSwitch() const { return mute_; }
    QCheckBox *pinSwitch() const { return pin_; }
    QPushButton *remarkRow() const { return remarkRow_; }
    QPushButton *clearButton() const { return clear_; }
    QPushButton *deleteButton() const { return delete_; }
    QLabel *nameLabel() const { return name_; }

    QCoro::Task<> editRemark();
    QCoro::Task<> clearHistory();
    QCoro::Task<> deleteFriend();
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setPinned(bool pinned);

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> _load();
    void _apply();

    QString routeKey_;
    QString peer_;
    ContactsState &contacts_;
    ConversationState &conversations_;
    std::optional<UserRecord> profile_;
    std::optional<QString> remark_;
    std::optional<QString> listedKey_;

    QWidget *header_ = nullptr;
    QWidget *avatarBox_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *nickname_ = nullptr;
    QLabel *xid_ = nullptr;
    QPushButton *remarkRow_ = nullptr;
    QCheckBox *mute_ = nullptr;
    QCheckBox *pin_ = nullptr;
    QPushButton *clear_ = nullptr;
    QPushButton *delete_ = nullptr;
};

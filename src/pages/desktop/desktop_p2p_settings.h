#pragma once

#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ContactsState;
class ConversationState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// "聊天设置" beside a one-to-one chat: the friend's profile, the remark,
// do-not-disturb and pin (through the conversation list), clearing the
// history and deleting the friend (both confirmed).
class DesktopP2PSettings : public QWidget {
    Q_OBJECT
public:
    DesktopP2PSettings(QString peerId, QString conversationKey, ContactsState &contacts,
                       ConversationState &conversations, std::function<void()> closeChat,
                       QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<UserRecord> &profile() const { return profile_; }
    QLineEdit *remarkField() const { return remark_; }
    QPushButton *saveButton() const { return save_; }
    QCheckBox *muteSwitch() const { return mute_; }
    QCheckBox *pinSwitch() const { return pin_; }
    QPushButton *findButton() const { return find_; }
    QPushButton *clearButton() const { return clear_; }
    QPushButton *deleteButton() const { return delete_; }
    QString shownName() const;

    QCoro::Task<> saveRemark();
    QCoro::Task<> clearHistory();
    QCoro::Task<> deleteFriend();

Q_SIGNALS:
    void loaded();
    // The name the chat goes by now (the remark, else the nickname).
    void nameChanged(const QString &name);
    // The history was cleared; the open chat empties its view.
    void historyCleared();
    // "查找聊天记录": find in the open chat.
    void findRequested();

private:
    QCoro::Task<> _load();
    void _apply();
    void _syncSwitches();
    // The conversation list's key for this chat (it may differ from the one
    // the chat was opened with).
    QString _listedKey() const;

    QString peerId_;
    QString key_;
    ContactsState &contacts_;
    ConversationState &conversations_;
    std::function<void()> closeChat_;
    bool loading_ = true;
    std::optional<UserRecord> profile_;
    QStackedWidget *stack_ = nullptr;
    QWidget *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *xid_ = nullptr;
    QLabel *signature_ = nullptr;
    QLineEdit *remark_ = nullptr;
    QPushButton *save_ = nullptr;
    QCheckBox *mute_ = nullptr;
    QCheckBox *pin_ = nullptr;
    QPushButton *find_ = nullptr;
    QPushButton *clear_ = nullptr;
    QPushButton *delete_ = nullptr;
};

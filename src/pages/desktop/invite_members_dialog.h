#pragma once

#include "models/user_record.h"
#include "widgets/sheet.h"

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <optional>

class FriendPicker;
class QPushButton;

// "邀请成员": the friends who are not in the group yet, in the compact
// picker; "邀请 (N)" confirms the N chosen, in the order chosen. The phone
// form is "选择好友" with the full picker, its chosen strip and "确定(N)".
class InviteMembersDialog : public Sheet {
    Q_OBJECT
public:
    InviteMembersDialog(QList<UserRecord> candidates, bool phone, QWidget *parent);

    FriendPicker *picker() const { return picker_; }
    QPushButton *inviteButton() const { return invite_; }
    QStringList chosen() const;

private:
    void _sync();

    bool phone_ = false;
    FriendPicker *picker_ = nullptr;
    QPushButton *invite_ = nullptr;
};

// Opens the dialog without blocking; the chosen ids after "邀请", nothing
// when it was cancelled.
QCoro::Task<std::optional<QStringList>> chooseInvitees(QWidget *parent,
                                                       QList<UserRecord> candidates,
                                                       bool phone = false);

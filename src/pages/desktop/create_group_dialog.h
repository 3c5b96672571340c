#pragma once

#include "models/group_record.h"
#include "widgets/sheet.h"

class BusyButton;
class ContactsState;
class FriendPicker;
class QLineEdit;

// "创建群聊": a name and the first members picked from the friends; the new
// group is announced with `created` and the dialog closes.
class CreateGroupDialog : public Sheet {
    Q_OBJECT
public:
    explicit CreateGroupDialog(ContactsState &contacts, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return name_; }
    FriendPicker *picker() const { return picker_; }
    BusyButton *createButton() const { return create_; }
    bool creating() const { return creating_; }

    void create();

Q_SIGNALS:
    void created(const GroupRecord &group);

private:
    ContactsState &contacts_;
    QLineEdit *name_ = nullptr;
    FriendPicker *picker_ = nullptr;
    BusyButton *create_ = nullptr;
    bool creating_ = false;
};

#pragma once

#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>

class FriendPicker;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// "创建群聊" (phone): an optional name and the friends to start the group
// with; "完成(N)" creates it and opens its chat in place of this screen.
class CreateGroupPage : public PageFrame {
    Q_OBJECT
public:
    explicit CreateGroupPage(Router *router, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    bool creating() const { return creating_; }
    QLineEdit *nameField() const { return name_; }
    FriendPicker *picker() const { return picker_; }
    QToolButton *doneButton() const { return done_; }

    QCoro::Task<> load();
    QCoro::Task<> create();
    // The chat route of a new group: its key, name and kind.
    static QString chatLocation(const QString &groupId, const QString &name);

private:
    void _sync();

    QLineEdit *name_ = nullptr;
    FriendPicker *picker_ = nullptr;
    QToolButton *done_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    bool loading_ = true;
    bool creating_ = false;
};

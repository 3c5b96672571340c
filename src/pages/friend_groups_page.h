#pragma once

#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>

class ContactListModel;
class ContactsState;
class FriendGroupRecord;
class QListView;
class QStackedWidget;
class QToolButton;

// "好友分组": the friend groups with "新建分组", and "重命名" / "删除" for
// every group but the default one.
class FriendGroupsPage : public PageFrame {
    Q_OBJECT
public:
    FriendGroupsPage(ContactsState &contacts, Router *router, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    ContactListModel *model() const { return model_; }
    QListView *view() const { return view_; }
    QToolButton *createButton() const { return create_; }
    QString shownState() const;  // "loading", "empty" or "list"

    QCoro::Task<> load();
    QCoro::Task<> create();
    QCoro::Task<> rename(QString groupId);
    QCoro::Task<> remove(QString groupId);

Q_SIGNALS:
    void loadedOnce();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _sync();
    const FriendGroupRecord *_group(const QString &id) const;

    ContactsState &contacts_;
    bool loading_ = true;
    ContactListModel *model_ = nullptr;
    QListView *view_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QToolButton *create_ = nullptr;
};

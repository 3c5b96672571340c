#pragma once

#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>

class ContactListModel;
class ContactsState;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class SocialBadgesState;

// "新的朋友": the received friend requests with "接受" and "拒绝", reloaded
// when a request or an acceptance arrives.
class FriendRequestsPage : public PageFrame {
    Q_OBJECT
public:
    FriendRequestsPage(ContactsState &contacts, SocialBadgesState *badges, Router *router,
                       QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    ContactListModel *model() const { return model_; }
    QListView *view() const { return view_; }
    QToolButton *refreshButton() const { return refresh_; }
    // Which body shows: "loading", "error", "empty" or "list".
    QString shownState() const;

    QCoro::Task<> load();
    QCoro::Task<> accept(QString requestId);
    QCoro::Task<> reject(QString requestId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _sync();

    ContactsState &contacts_;
    QPointer<SocialBadgesState> badges_;
    bool loading_ = true;
    bool clearedBadge_ = false;
    std::optional<QString> error_;
    ContactListModel *model_ = nullptr;
    QListView *view_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QLabel *errorText_ = nullptr;
    QToolButton *refresh_ = nullptr;
};

#pragma once

#include "models/user_record.h"
#include "pages/page_frame.h"

#include <qcoro/qcorotask.h>
#include <QList>

class AuthState;
class BusyButton;
class ContactListModel;
class ContactsState;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// "添加好友": finds users by 汀语号 or phone number and sends them a friend
// request; before the first search it shows the way to the scanner and the
// user's own card with the QR code others scan to add them.
class AddFriendPage : public PageFrame {
    Q_OBJECT
public:
    AddFriendPage(QString initialQuery, AuthState &auth, ContactsState &contacts, Router *router,
                  QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    QListView *resultsView() const { return results_; }
    ContactListModel *resultsModel() const { return model_; }
    bool searching() const { return searching_; }
    bool searched() const { return searched_; }
    // Which body shows: "mine", "searching", "none" or "results".
    QString shownState() const;
    // The text of the QR code on the user's own card.
    QString myQrText() const;

    void search();
    // A scanned text: a "tovi:" link searches its 汀语号, anything else is
    // refused with a notice.
    void handleScanResult(const QString &text);
    QCoro::Task<> sendTo(QString userId);

Q_SIGNALS:
    void searchFinished();
    void requestSent(const QString &userId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _search(QString text);
    QCoro::Task<> _scan();
    void _sync();

    AuthState &auth_;
    ContactsState &contacts_;
    QString initialQuery_;
    bool shownOnce_ = false;
    bool searching_ = false;
    bool searched_ = false;
    QList<UserRecord> found_;
    QLineEdit *search_ = nullptr;
    BusyButton *searchButton_ = nullptr;
    QWidget *entries_ = nullptr;
    QStackedWidget *body_ = nullptr;
    ContactListModel *model_ = nullptr;
    QListView *results_ = nullptr;
    QString qrText_;
};

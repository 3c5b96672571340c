#pragma once

#include "models/user_record.h"
#include "widgets/sheet.h"

#include <QList>
#include <QString>

class BusyButton;
class ContactListModel;
class ContactsState;
class ProgressRing;
class QLabel;
class QLineEdit;
class QListView;

// "添加好友": finds users by phone number or 汀语号 and sends one of them a
// friend request with an optional message. Clicking a result shows its card.
class AddFriendDialog : public Sheet {
    Q_OBJECT
public:
    explicit AddFriendDialog(ContactsState &contacts, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    QLineEdit *messageField() const { return message_; }
    BusyButton *searchButton() const { return searchButton_; }
    QListView *resultsView() const { return results_; }
    ContactListModel *resultsModel() const { return model_; }
    const QList<UserRecord> &results() const { return found_; }
    bool searching() const { return searching_; }
    bool sending() const { return sending_; }
    QString lastSentId() const { return lastSent_; }
    // "未找到用户" shows (a search for the current text found nobody).
    bool showsNotFound() const;

    // Puts the text in the field and searches.
    void searchFor(const QString &text);
    // After the next search: when it finds exactly one user, shows the card.
    void openCardWhenSingle() { cardWhenSingle_ = true; }

    void search();
    void sendRequest(const QString &userId);

Q_SIGNALS:
    void searched();
    void requestSent(const QString &userId);

private:
    void _sync();

    ContactsState &contacts_;
    QLineEdit *search_ = nullptr;
    BusyButton *searchButton_ = nullptr;
    ProgressRing *ring_ = nullptr;
    QListView *results_ = nullptr;
    ContactListModel *model_ = nullptr;
    QLineEdit *message_ = nullptr;
    QLabel *notFound_ = nullptr;
    QList<UserRecord> found_;
    QString searchedText_;
    QString lastSent_;
    bool searching_ = false;
    bool sending_ = false;
    bool cardWhenSingle_ = false;
};

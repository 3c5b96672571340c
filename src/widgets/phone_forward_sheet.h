#pragma once

#include "models/conversation_item.h"
#include "state/forward_choice.h"
#include "widgets/bottom_sheet.h"

#include <QList>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

// "转发给" on the phone: the conversations to send copies to, chosen with a
// tap each; the search keeps those whose name matches by the name index's
// rule, and what was chosen stays chosen while searching. "发送" tells the
// page which were chosen, in list order.
class PhoneForwardSheet : public BottomSheet {
    Q_OBJECT
public:
    static constexpr double kShare = 0.7;
    static constexpr double kMaxShare = 0.95;

    PhoneForwardSheet(QList<ConversationItem> candidates, QWidget *page);

    QLineEdit *searchField() const { return search_; }
    QListView *list() const { return view_; }
    QLabel *emptyLabel() const { return empty_; }
    QPushButton *sendButton() const { return send_; }
    QPushButton *cancelButton() const { return cancel_; }
    QList<ConversationItem> shown() const { return choice_.shown(); }
    void toggleRow(int row);
    QList<ConversationItem> selected() const;

Q_SIGNALS:
    void targetsChosen(const QList<ConversationItem> &targets);

private:
    void _filter();
    void _syncSend();

    ForwardChoice choice_;
    QLineEdit *search_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QListView *view_ = nullptr;
    QLabel *empty_ = nullptr;
    QStandardItemModel *model_ = nullptr;
    QPushButton *send_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

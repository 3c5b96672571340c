#pragma once

#include "models/conversation_item.h"
#include "state/forward_choice.h"
#include "widgets/sheet.h"

#include <QList>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

// "转发给": the conversations that forwarded messages go to. The search uses
// the pinyin-aware name rule; the selection survives searching.
class ForwardPickerDialog : public Sheet {
    Q_OBJECT
public:
    ForwardPickerDialog(QList<ConversationItem> items, int messageCount, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    QListView *list() const { return view_; }
    QLabel *summaryLabel() const { return summary_; }
    QPushButton *sendButton() const { return send_; }
    QList<ConversationItem> shown() const { return choice_.shown(); }
    void toggleRow(int row);
    // The chosen conversations, in list order.
    QList<ConversationItem> selected() const;

Q_SIGNALS:
    void targetsChosen(const QList<ConversationItem> &targets);

private:
    void _filter();
    void _syncFooter();
    void _onSend();

    ForwardChoice choice_;
    QLineEdit *search_;
    QListView *view_;
    QStandardItemModel *model_;
    QLabel *summary_;
    QPushButton *send_;
};

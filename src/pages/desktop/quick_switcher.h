#pragma once

#include "models/conversation_item.h"
#include "widgets/sheet.h"

class ContactSearchSource;
class ConversationState;
class LocalSearch;
class QLineEdit;
class QListView;
class SearchResultsModel;

// Ctrl+K: a card over the window to jump to a chat by typing. With nothing
// typed it lists the recent conversations; typing finds friends and chats by
// name, pinyin or 汀语号 (no message texts). Up and Down move, Enter opens, Esc
// closes, a click opens.
class QuickSwitcher : public Sheet {
    Q_OBJECT
public:
    static constexpr int kRecent = 8;

    QuickSwitcher(ConversationState *conversations, ContactSearchSource *contacts,
                  QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QListView *list() const { return list_; }
    SearchResultsModel *model() const { return model_; }

Q_SIGNALS:
    void openRequested(const ConversationItem &item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _move(int step);
    void _open(int row);
    void _selectFirst();

    LocalSearch *search_ = nullptr;
    SearchResultsModel *model_ = nullptr;
    QLineEdit *field_ = nullptr;
    QListView *list_ = nullptr;
};

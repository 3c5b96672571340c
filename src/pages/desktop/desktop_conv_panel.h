#pragma once

#include <QString>
#include <QWidget>

class ContactSearchSource;
class ConvListDelegate;
class LocalSearch;
class SearchResultsModel;
class ConvListModel;
class ConversationItem;
class ConversationState;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;

// The chats tab's middle column: the header "消息", the search field and the
// conversation list, with a spinner while the first load runs. A click opens
// the conversation (openRequested), a right click offers pin, mute, read and
// delete. Typing in the search field shows what the search finds instead of
// the list, in three groups: 联系人, 群聊 and 聊天记录.
class DesktopConvPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopConvPanel(ConversationState &state, QWidget *parent = nullptr);

    // The conversation open in the chat area (empty for none), highlighted.
    void setSelectedKey(const QString &key);
    QString selectedKey() const;

    ConvListModel *model() const { return model_; }
    QListView *view() const { return view_; }
    QLineEdit *searchField() const { return search_; }
    LocalSearch *localSearch() const { return finder_; }
    SearchResultsModel *resultsModel() const { return results_; }
    QListView *resultsView() const { return resultsView_; }
    bool showsResults() const;
    // Friends for the search; by default the friend list read from the server.
    void setContactSource(ContactSearchSource *source);
    // Focuses the search field with its text selected.
    void focusSearch();
    bool showsSpinner() const;
    // No rows: an icon and a line ("暂无会话", or no match for the search).
    bool showsEmptyState() const;
    QString emptyText() const;

    // The menu of a conversation, as the right click shows it (not shown yet).
    QMenu *buildMenu(const QString &key, QWidget *parent);

Q_SIGNALS:
    void openRequested(const ConversationItem &item);
    // A 聊天记录 result: the chat, its newest matching message, what was
    // typed and how many of its messages match.
    void openAtMessage(const ConversationItem &item, const QString &messageId, const QString &query,
                       int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _updateSpinner();
    void _openRow(int row);
    void _openResult(int row);
    void _showMenu(int row, const QPoint &globalPos);

    ConversationState &state_;
    ConvListModel *model_ = nullptr;
    ConvListDelegate *delegate_ = nullptr;
    QLineEdit *search_ = nullptr;
    QListView *view_ = nullptr;
    LocalSearch *finder_ = nullptr;
    ContactSearchSource *defaultSource_ = nullptr;
    SearchResultsModel *results_ = nullptr;
    QListView *resultsView_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    QWidget *emptyPage_ = nullptr;
    QLabel *emptyIcon_ = nullptr;
    QLabel *emptyLine_ = nullptr;
};

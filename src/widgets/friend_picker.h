#pragma once

#include "models/user_record.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ChosenFriendsStrip;
class FriendPickerDelegate;
class FriendPickerModel;
class LetterIndexBar;
class QLabel;
class QLineEdit;
class QListView;
class QPropertyAnimation;
class QStackedWidget;

// The list from which the user chooses friends (several at once): a search
// field (pinyin-aware on remark and nickname, plain on 汀语号 and phone), an
// optional strip of the chosen friends, in the compact layout the count
// "已选 N 人", the list with optional letter headers and index bar. Keys:
// arrows move, Space or Enter ticks, typing goes to the search field, Down in
// the field goes to the list.
class FriendPicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool compact = false;
        bool showIndex = false;
        bool showSelectedBar = false;
        bool autofocus = false;
        QString hintText = QStringLiteral("搜索好友（备注 / 昵称 / 汀语号）");
    };

    explicit FriendPicker(Options options, QWidget *parent = nullptr);

    // The friends to choose from, in any order (`alreadySorted` skips the
    // sort when they come in picker order, as ContactsState::sortedFriends).
    void setFriends(QList<UserRecord> friends, bool alreadySorted = false);
    // The chosen ids, in the order they were chosen.
    void setSelectedIds(const QStringList &ids);
    QStringList selectedIds() const { return selected_; }
    // Chooses the id when it is not chosen, else unchooses it.
    void toggle(const QString &id);

    const Options &options() const { return options_; }
    FriendPickerModel *model() const { return model_; }
    QLineEdit *searchField() const { return search_; }
    QListView *listView() const { return list_; }
    LetterIndexBar *letterIndex() const { return index_; }
    ChosenFriendsStrip *chosenStrip() const { return strip_; }
    QLabel *countLabel() const { return count_; }
    bool indexShown() const;
    // The line shown instead of an empty list ("" while the list has rows).
    QString emptyText() const;
    // Scrolls so that the header of `letter` is at the top (clamped to the
    // list's end); false when the list has no such header.
    bool jumpTo(QChar letter);
    // Where a jump to this letter scrolls, or -1.
    int jumpTarget(QChar letter) const;

Q_SIGNALS:
    void toggled(const QString &id);
    void selectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _sync();
    void _placeIndex();
    void _toggleRow(int row);

    Options options_;
    QStringList selected_;
    FriendPickerModel *model_ = nullptr;
    FriendPickerDelegate *delegate_ = nullptr;
    QLineEdit *search_ = nullptr;
    ChosenFriendsStrip *strip_ = nullptr;
    QLabel *count_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    QLabel *empty_ = nullptr;
    LetterIndexBar *index_ = nullptr;
    QPointer<QPropertyAnimation> jump_;
    bool focusedOnce_ = false;
};

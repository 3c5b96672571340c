#pragma once

#include "models/member_record.h"
#include "widgets/sheet.h"

#include <functional>

class ContactListModel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// "全部成员 (N)" of the phone group information screen: a pinyin-aware
// search over the nicknames and one row per member. In view mode a click
// closes the sheet and opens the member; in remove mode rows do not react and
// the removable ones end in a red "移除".
class GroupMembersSheet : public Sheet {
    Q_OBJECT
public:
    GroupMembersSheet(QList<MemberRecord> members, bool removeMode,
                      std::function<bool(const MemberRecord &)> removable, QWidget *parent);

    bool removeMode() const { return removeMode_; }
    QLineEdit *searchField() const { return search_; }
    ContactListModel *model() const { return model_; }
    QListView *view() const { return view_; }
    QString emptyText() const;

Q_SIGNALS:
    void memberChosen(const QString &userId);
    void removeChosen(const QString &userId);

private:
    void _sync();

    QList<MemberRecord> members_;
    bool removeMode_;
    std::function<bool(const MemberRecord &)> removable_;
    QLineEdit *search_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QLabel *empty_ = nullptr;
    ContactListModel *model_ = nullptr;
    QListView *view_ = nullptr;
};

#pragma once

#include "models/user_record.h"

#include <QAbstractListModel>
#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The rows of the friend picker: friends sorted by shown name (pinyin order,
// "#" last), filtered by the search text, with a letter header before each
// new index letter while there is no search and the index is on.
class FriendPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,  // a letter header, not a friend
        LetterRole,
        IdRole,
        NameRole,
        AvatarUrlRole,
        CheckedRole,
    };

    explicit FriendPickerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // `alreadySorted`: the list is in picker order already (the contacts
    // state keeps one), so it is not sorted again.
    void setFriends(QList<UserRecord> friends, bool alreadySorted = false);
    void setSearch(const QString &text);
    QString search() const { return search_; }
    void setShowIndex(bool on);
    void setSelected(const QStringList &ids);
    bool isSelected(const QString &id) const { return selected_.contains(id); }

    bool isHeader(int row) const;
    // The friend of a row; null for headers and out of range.
    const UserRecord *friendAt(int row) const;
    QString idAt(int row) const;
    // The record of a friend id (an empty one when it is not in the list).
    UserRecord recordOf(const QString &id) const;
    // Row of the header of this letter, -1 when there is none.
    int headerRow(QChar letter) const { return letterRows_.value(letter, -1); }
    QList<QChar> letters() const { return letterRows_.keys(); }
    int friendRows() const { return int(shown_.size()); }

    // Heights of the rows, as the delegate paints them.
    void setRowHeights(int header, int friendRow);
    int rowHeight(int row) const;
    // Sum of the heights of the rows before `row`.
    int offsetOf(int row) const;

private:
    struct Row {
        bool header = false;
        QChar letter;
        int friendIndex = -1;  // into sorted_
    };
    void _rebuild();

    QList<UserRecord> sorted_;
    QList<QString> names_;  // shown name per sorted friend
    QList<QChar> letterOf_;
    QHash<QString, int> byId_;
    std::vector<int> shown_;  // indexes into sorted_ that pass the search
    std::vector<Row> rows_;
    QHash<QChar, int> letterRows_;
    QSet<QString> selected_;
    QString search_;
    bool showIndex_ = false;
    int headerHeight_ = 28;
    int friendHeight_ = 40;
};

#pragma once

#include "models/conversation_item.h"

#include <QAbstractListModel>
#include <QPointer>
#include <vector>

class LocalSearch;

// The results of a LocalSearch as list rows: a header per group that has
// results ("最近聊天", "联系人", "群聊", "聊天记录") followed by its rows. Headers are not
// selectable, so keys and clicks land on results only.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Header, Recent, Contact, Group, Messages };
    enum Role {
        KindRole = Qt::UserRole + 1,  // Kind as int
        TitleRole,
        DetailRole,        // second line, empty for none
        TitleRangesRole,   // QList<QPoint>: (start, length) of matches in the title
        DetailRangesRole,  // the same in the detail
        CountRole,         // matching messages, for Messages rows
        AvatarUrlRole,
        InitialRole,
        AvatarColorRole,
    };

    explicit SearchResultsModel(LocalSearch *search, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Kind kindAt(int row) const;
    // The conversation a result row opens; null for headers and out of range.
    const ConversationItem *itemAt(int row) const;
    // The newest matching message of a Messages row, else empty.
    QString messageIdAt(int row) const;
    int firstResultRow() const;

private:
    struct Row {
        Kind kind;
        int at = -1;  // index into the search's list of that kind; the group for headers
    };
    void _rebuild();

    QPointer<LocalSearch> search_;
    std::vector<Row> rows_;
};

#pragma once

#include <QHash>
#include <QJsonObject>
#include <QListView>

class QStandardItemModel;

// The "@" list of a group composer: "@所有人" for administrators and owners,
// then the members whose nickname contains the query.
class MentionPicker : public QListView {
    Q_OBJECT
public:
    struct Entry {
        QString id;  // "all" for everyone
        QString name;
        bool operator==(const Entry &) const = default;
    };

    // How a member's nickname is matched: containing the query, or by the
    // name index's rule (pinyin and initials too).
    enum class Match { contains, pinyin };

    explicit MentionPicker(QWidget *parent = nullptr);

    // The entries for `query` (already in lower case), members in `order`.
    static QList<Entry> entriesFor(const QString &query, int myRole, const QString &myId,
                                   const QList<QString> &order,
                                   const QHash<QString, QJsonObject> &info,
                                   Match match = Match::contains);
    // The list grows with its entries up to this height.
    void setMaxListHeight(int px);

    void setEntries(const QList<Entry> &entries);
    const QList<Entry> &entries() const { return entries_; }
    QStringList labels() const;
    // Chooses the highlighted entry (keyboard), if any.
    bool chooseCurrent();

Q_SIGNALS:
    void chosen(const QString &id, const QString &name);

private:
    QStandardItemModel *model_;
    QList<Entry> entries_;
    int maxHeight_;
};

#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

// One painted row of a contact list (friends, groups, requests, search
// results): a round avatar, a name, an optional grey line, and at the end
// buttons or a status text.
struct ContactRow {
    QString id;
    QString name;
    QString subtitle;
    QString avatarUrl;  // loadable, or empty
    QString seed;       // chooses the placeholder colour
    // Buttons at the end, the first filled green, the others outlined.
    QStringList actions;
    bool actionsEnabled = true;
    QString status;  // shown instead of buttons
    QColor statusColor;
};

// A list of ContactRow for a QListView painted by ContactListDelegate.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        AvatarUrlRole,
        SeedRole,
        ActionsRole,
        ActionsEnabledRole,
        StatusRole,
        StatusColorRole,
    };

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setRows(std::vector<ContactRow> rows);
    const std::vector<ContactRow> &rows() const { return rows_; }
    const ContactRow *rowAt(int row) const;
    int rowOf(const QString &id) const;

private:
    std::vector<ContactRow> rows_;
};

#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One chip of the member grid: a member, or the closing "邀请" chip.
struct MemberChip {
    QString id;
    QString name;       // the label: "我" for the viewer
    QString nickname;   // the avatar's letter comes from it
    QString avatarUrl;  // loadable or empty
    int role = 0;
    bool kickable = false;
    bool hasMenu = false;
    bool isAdd = false;     // the "+" tile; `name` is its caption ("邀请" when empty)
    bool isRemove = false;  // the "−" tile of the phone screen ("移除")
};

// The chips of a group's member grid; the view paints them with
// GroupMemberDelegate.
class GroupMemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        ChipRole,  // the MemberChip, for the delegate
    };

    using QAbstractListModel::QAbstractListModel;

    void setChips(QList<MemberChip> chips);
    const QList<MemberChip> &chips() const { return chips_; }
    const MemberChip *chipAt(int row) const;
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // What a screen reader says for the chip: the name, the role and what a
    // click does.
    static QString spokenText(const MemberChip &chip);

private:
    QList<MemberChip> chips_;
};

Q_DECLARE_METATYPE(MemberChip)

#include "widgets/group_member_model.h"

void GroupMemberModel::setChips(QList<MemberChip> chips) {
    beginResetModel();
    chips_ = std::move(chips);
    endResetModel();
}

const MemberChip *GroupMemberModel::chipAt(int row) const {
    return row >= 0 && row < chips_.size() ? &chips_.at(row) : nullptr;
}

int GroupMemberModel::rowOf(const QString &id) const {
    for (int i = 0; i < chips_.size(); ++i) {
        if (!chips_.at(i).isAdd && !chips_.at(i).isRemove && chips_.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

int GroupMemberModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(chips_.size());
}

QString GroupMemberModel::spokenText(const MemberChip &chip) {
    if (chip.isAdd || chip.isRemove) {
        return chip.name.isEmpty() ? QStringLiteral("邀请") : chip.name;
    }
    QString text = chip.name;
    if (chip.role == 2) {
        text += QStringLiteral("，群主");
    } else if (chip.role == 1) {
        text += QStringLiteral("，管理员");
    }
    if (chip.kickable) {
        text += QStringLiteral("，可移出群聊");
    }
    return text;
}

QVariant GroupMemberModel::data(const QModelIndex &index, int role) const {
    const MemberChip *c = chipAt(index.row());
    if (!c) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return (c->isAdd || c->isRemove) ? spokenText(*c) : c->name;
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return spokenText(*c);
        case IdRole:
            return c->id;
        case ChipRole:
            return QVariant::fromValue(*c);
        default:
            return {};
    }
}

#include "widgets/contact_list_model.h"

ContactListModel::ContactListModel(QObject *parent) : QAbstractListModel(parent) {}

int ContactListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const {
    const ContactRow *r = rowAt(index.row());
    if (!index.isValid() || !r) {
        return {};
    }
    switch (role) {
        case IdRole:
            return r->id;
        case Qt::DisplayRole:
        case NameRole:
            return r->name;
        case SubtitleRole:
            return r->subtitle;
        case AvatarUrlRole:
            return r->avatarUrl;
        case SeedRole:
            return r->seed;
        case ActionsRole:
            return r->actions;
        case ActionsEnabledRole:
            return r->actionsEnabled;
        case StatusRole:
            return r->status;
        case StatusColorRole:
            return r->statusColor;
        case Qt::AccessibleTextRole: {
            QStringList parts{r->name};
            if (!r->subtitle.isEmpty()) {
                parts << r->subtitle;
            }
            if (!r->status.isEmpty()) {
                parts << r->status;
            }
            return parts.join(QStringLiteral("，"));
        }
        case Qt::AccessibleDescriptionRole:
            return r->actions.join(QStringLiteral(" / "));
        default:
            return {};
    }
}

void ContactListModel::setRows(std::vector<ContactRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const ContactRow *ContactListModel::rowAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

int ContactListModel::rowOf(const QString &id) const {
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[std::size_t(i)].id == id) {
            return i;
        }
    }
    return -1;
}

#include "widgets/emoji_panel_emoji_model.h"

EmojiPanelEmojiModel::EmojiPanelEmojiModel(QObject *parent) : QAbstractListModel(parent) {}

void EmojiPanelEmojiModel::setEmoji(const QStringList &emoji) {
    if (emoji == emoji_) {
        return;
    }
    beginResetModel();
    emoji_ = emoji;
    endResetModel();
}

int EmojiPanelEmojiModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(emoji_.size());
}

QVariant EmojiPanelEmojiModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return emoji_.at(index.row());
        default:
            return {};
    }
}

Qt::ItemFlags EmojiPanelEmojiModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

#include "widgets/emoji_panel_sticker_model.h"

EmojiPanelStickerModel::EmojiPanelStickerModel(QObject *parent) : QAbstractListModel(parent) {}

void EmojiPanelStickerModel::setStickers(const QStringList &urls) {
    beginResetModel();
    urls_ = urls;
    // Pictures of removed stickers are dropped; those still listed stay, so a
    // reload does not flash the grid grey.
    const QSet<QString> keep(urls.cbegin(), urls.cend());
    for (auto it = images_.begin(); it != images_.end();) {
        it = keep.contains(it.key()) ? std::next(it) : images_.erase(it);
    }
    broken_.intersect(keep);
    endResetModel();
}

void EmojiPanelStickerModel::setImage(const QString &url, const QImage &image) {
    if (image.isNull()) {
        images_.remove(url);
        broken_.insert(url);
    } else {
        images_.insert(url, image);
        broken_.remove(url);
    }
    for (int row = 0; row < urls_.size(); ++row) {
        if (urls_.at(row) == url) {
            const QModelIndex i = index(row);
            Q_EMIT dataChanged(i, i, {Qt::DecorationRole, StateRole});
        }
    }
}

void EmojiPanelStickerModel::setUploading(bool uploading) {
    if (uploading_ == uploading) {
        return;
    }
    uploading_ = uploading;
    const QModelIndex add = index(int(urls_.size()));
    Q_EMIT dataChanged(add, add, {UploadingRole, Qt::AccessibleTextRole});
}

bool EmojiPanelStickerModel::isAddCell(const QModelIndex &index) const {
    return index.isValid() && index.row() == urls_.size();
}

int EmojiPanelStickerModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(urls_.size()) + 1;
}

QVariant EmojiPanelStickerModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (isAddCell(index)) {
        switch (role) {
            case KindRole:
                return int(Kind::add);
            case UploadingRole:
                return uploading_;
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
            case Qt::ToolTipRole:
                return uploading_ ? QStringLiteral("正在上传") : QStringLiteral("添加表情");
            default:
                return {};
        }
    }
    const QString &url = urls_.at(index.row());
    switch (role) {
        case KindRole:
            return int(Kind::sticker);
        case UrlRole:
            return url;
        case StateRole:
            return int(images_.contains(url)   ? ImageState::ready
                       : broken_.contains(url) ? ImageState::broken
                                               : ImageState::loading);
        case Qt::DecorationRole:
            return images_.value(url);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QStringLiteral("自定义表情 %1").arg(index.row() + 1);
        default:
            return {};
    }
}

Qt::ItemFlags EmojiPanelStickerModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

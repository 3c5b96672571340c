#include "pages/favorites_page_model.h"

#include "models/favorite_record.h"
#include "models/message.h"

int FavoritesPageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString FavoritesPageModel::kindOf(const QJsonObject &f) {
    return FavoriteRecord(f).kind();
}

QString FavoritesPageModel::titleOf(const QJsonObject &f) {
    const FavoriteRecord favorite(f);
    const QString kind = favorite.kind();
    // A file favourite is titled by its file name, not its content.
    const QString text = kind == QLatin1String("file") ? favorite.filename().value_or(QString())
                                                       : favorite.content();
    return Message::previewFor(kind, text, Message::PreviewStyle::Favorite);
}

QString FavoritesPageModel::subtitleOf(const QJsonObject &f) {
    const std::optional<QString> sender = FavoriteRecord(f).fromUserName();
    if (!sender) {
        return {};
    }
    return QStringLiteral("来自 ") + *sender;
}

QVariant FavoritesPageModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QJsonObject &f = rows_.at(index.row());
    switch (role) {
        case IdRole:
            return FavoriteRecord(f).id();
        case KindRole:
            return kindOf(f);
        case Qt::DisplayRole:
        case TitleRole:
            return titleOf(f);
        case SubtitleRole:
            return subtitleOf(f);
        case Qt::AccessibleTextRole: {
            const QString sub = subtitleOf(f);
            return sub.isEmpty() ? titleOf(f) : titleOf(f) + QStringLiteral("，") + sub;
        }
        default:
            return {};
    }
}

void FavoritesPageModel::setFavorites(QList<QJsonObject> favorites) {
    beginResetModel();
    rows_ = std::move(favorites);
    endResetModel();
}

QString FavoritesPageModel::idAt(int row) const {
    return row >= 0 && row < rows_.size() ? FavoriteRecord(rows_.at(row)).id() : QString();
}

void FavoritesPageModel::removeId(const QString &id) {
    for (int i = 0; i < rows_.size(); ++i) {
        if (FavoriteRecord(rows_.at(i)).id() == id) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
            return;
        }
    }
}

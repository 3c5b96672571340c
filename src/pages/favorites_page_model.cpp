#include "pages/favorites_page_model.h"

#include "utils/json_read.h"

int FavoritesPageModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString FavoritesPageModel::kindOf(const QJsonObject &f) {
    const QString kind = json::text(f.value(QStringLiteral("item_type")));
    return kind.isEmpty() ? QStringLiteral("text") : kind;
}

QString FavoritesPageModel::titleOf(const QJsonObject &f) {
    const QString kind = kindOf(f);
    if (kind == QLatin1String("image")) {
        return QStringLiteral("[图片]");
    }
    if (kind == QLatin1String("voice")) {
        return QStringLiteral("[语音]");
    }
    if (kind == QLatin1String("video")) {
        return QStringLiteral("[视频]");
    }
    if (kind == QLatin1String("file")) {
        return json::nonEmptyText(f, u"filename").value_or(QStringLiteral("[文件]"));
    }
    return json::text(f.value(QStringLiteral("content")));
}

QString FavoritesPageModel::subtitleOf(const QJsonObject &f) {
    if (!f.contains(QStringLiteral("from_user_name"))) {
        return {};
    }
    return QStringLiteral("来自 ") + json::text(f.value(QStringLiteral("from_user_name")));
}

QVariant FavoritesPageModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QJsonObject &f = rows_.at(index.row());
    switch (role) {
        case IdRole:
            return json::text(f.value(QStringLiteral("id")));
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
    return row >= 0 && row < rows_.size() ? json::text(rows_.at(row).value(QStringLiteral("id")))
                                          : QString();
}

void FavoritesPageModel::removeId(const QString &id) {
    for (int i = 0; i < rows_.size(); ++i) {
        if (json::text(rows_.at(i).value(QStringLiteral("id"))) == id) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
            return;
        }
    }
}

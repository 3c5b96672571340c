#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>

// The user's favourites as list rows: icon kind, one-line title and the
// "来自 …" subtitle.
class FavoritesPageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, TitleRole, SubtitleRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setFavorites(QList<QJsonObject> favorites);
    // Removes the row of this favourite (after the server deleted it).
    void removeId(const QString &id);
    QString idAt(int row) const;

    static QString kindOf(const QJsonObject &f);
    static QString titleOf(const QJsonObject &f);
    // Empty when the favourite names no sender.
    static QString subtitleOf(const QJsonObject &f);

private:
    QList<QJsonObject> rows_;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The user's favourites. Every failure is the REST client's ApiException.
class FavoriteService {
public:
    // GET /favorites; records with "id", "item_type", "content", "filename",
    // "from_user_name".
    static QCoro::Task<QList<QJsonObject>> list();
    // DELETE /favorites/<id>.
    static QCoro::Task<> del(QString favoriteId);
    // POST /favorites for a chat message; `conversationKey` names where it came from.
    static QCoro::Task<> add(QString itemType, std::optional<QString> content,
                             std::optional<QString> mediaUrl, QString conversationKey);
};

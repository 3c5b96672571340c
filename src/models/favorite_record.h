#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// One of the user's favourites: a saved message or picture.
class FavoriteRecord {
public:
    FavoriteRecord() = default;
    explicit FavoriteRecord(QJsonObject o) : o_(std::move(o)) {}

    const QJsonObject &json() const { return o_; }

    QString id() const;
    // "item_type": "text", "image", "voice", "video", "file"…; "text" when empty.
    QString kind() const;
    QString content() const;
    QString mediaUrl() const;
    // Absent when empty.
    std::optional<QString> filename() const;
    QString source() const;
    // Absent only when the key is missing (a null one is an empty name).
    std::optional<QString> fromUserName() const;
    std::optional<qint64> createdAtMs() const;

private:
    QJsonObject o_;
};

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Lenient readers for request bodies: ids may come as numbers or digit texts,
// flags as booleans, 0/1 or "true"/"false". Anything else is "not given".
class JsonInput {
public:
    static std::optional<qint64> id(const QJsonValue &v);
    static std::optional<bool> flag(const QJsonValue &v);
    // A string value (numbers are not text here); nullopt when absent or not a string.
    static std::optional<QString> string(const QJsonValue &v);
    // Ids of a list; nullopt when the value is not a list or holds a non-id.
    static std::optional<QList<qint64>> idList(const QJsonValue &v);
};

// A media reference a client may store: a "/uploads/..." path or an http(s) URL.
bool isMediaRef(const QString &s);

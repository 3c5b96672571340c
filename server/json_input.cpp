#include "json_input.h"

#include <cmath>

std::optional<qint64> JsonInput::id(const QJsonValue &v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= 1 && d < 9e15 && std::floor(d) == d)
            return qint64(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok && n > 0)
            return n;
    }
    return std::nullopt;
}

std::optional<bool> JsonInput::flag(const QJsonValue &v) {
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        if (v.toDouble() == 1)
            return true;
        if (v.toDouble() == 0)
            return false;
    }
    if (v.isString()) {
        if (v.toString() == QLatin1String("true"))
            return true;
        if (v.toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> JsonInput::string(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<QList<qint64>> JsonInput::idList(const QJsonValue &v) {
    if (!v.isArray())
        return std::nullopt;
    QList<qint64> out;
    for (const QJsonValue &e : v.toArray()) {
        const auto n = id(e);
        if (!n)
            return std::nullopt;
        if (!out.contains(*n))
            out.append(*n);
    }
    return out;
}

bool isMediaRef(const QString &s) {
    if (s.size() > 2048 || s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    return s.startsWith(QLatin1String("/uploads/")) || s.startsWith(QLatin1String("https://")) ||
           s.startsWith(QLatin1String("http://"));
}

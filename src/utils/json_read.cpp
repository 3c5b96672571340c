#include "utils/json_read.h"

#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <limits>

namespace json {

namespace {

constexpr qint64 kMaxSecondsTimestamp = 999'999'999'999LL;

std::optional<qint64> fromDouble(double d) {
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    if (d >= static_cast<double>(std::numeric_limits<qint64>::max()) ||
        d <= static_cast<double>(std::numeric_limits<qint64>::min())) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::trunc(d));
}

std::optional<qint64> fromDigits(const QString &s) {
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok);
    if (ok) {
        return n;
    }
    return std::nullopt;
}

}  // namespace

QString text(const QJsonValue &v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double: {
            const double d = v.toDouble();
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15) {
                return QString::number(static_cast<qint64>(d));
            }
            return QString::number(d, 'g', 17);
        }
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

std::optional<QString> optText(const QJsonObject &o, QStringView key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    return text(v);
}

std::optional<QString> nonEmptyText(const QJsonObject &o, QStringView key) {
    auto t = optText(o, key);
    if (!t || t->isEmpty()) {
        return std::nullopt;
    }
    return t;
}

bool isInteger(const QJsonValue &v) {
    if (!v.isDouble()) {
        return false;
    }
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::trunc(d);
}

std::optional<qint64> optInteger(const QJsonValue &v) {
    if (v.isDouble()) {
        return fromDouble(v.toDouble());
    }
    if (v.isString()) {
        return fromDigits(v.toString());
    }
    return std::nullopt;
}

qint64 integer(const QJsonValue &v, qint64 fallback) {
    return optInteger(v).value_or(fallback);
}

bool truthy(const QJsonValue &v) {
    if (v.isBool()) {
        return v.toBool();
    }
    return v.isDouble() && v.toDouble() == 1.0;
}

std::optional<qint64> isoToMs(const QString &s) {
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        dt = QDateTime::fromString(s, Qt::ISODate);
    }
    if (!dt.isValid()) {
        return std::nullopt;
    }
    return dt.toMSecsSinceEpoch();
}

qint64 secondsToMs(qint64 n) {
    if (n > kMaxSecondsTimestamp) {
        return n;  // already milliseconds
    }
    // Nothing real is this far before 1970; keep the product inside qint64.
    constexpr qint64 kMinSeconds = std::numeric_limits<qint64>::min() / 1000;
    return std::max(n, kMinSeconds) * 1000;
}

std::optional<qint64> tsMs(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (v.isDouble()) {
        auto n = fromDouble(v.toDouble());
        return n ? std::optional<qint64>(secondsToMs(*n)) : std::nullopt;
    }
    const QString s = text(v);
    if (s.isEmpty()) {
        return std::nullopt;
    }
    if (auto n = fromDigits(s)) {
        return secondsToMs(*n);
    }
    // A date-time text gives its instant as it is; the seconds rule is for numbers.
    return isoToMs(s);
}

QJsonObject parseObject(const QByteArray &bytes, bool *ok) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    const bool good = err.error == QJsonParseError::NoError && doc.isObject();
    if (ok) {
        *ok = good;
    }
    return good ? doc.object() : QJsonObject{};
}

QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace json

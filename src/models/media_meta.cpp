#include "models/media_meta.h"

#include "utils/json_read.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<qint64> side(const QJsonValue &v) {
    const std::optional<qint64> n = json::optInteger(v);
    if (!n || *n < 1 || *n > MediaMeta::kMaxSide) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

MediaMeta MediaMeta::forFile(const QString &name, qint64 size) {
    return MediaMeta(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), size}});
}

QString MediaMeta::senderName() const {
    return json::name(o_.value(u"sender_name"));
}

QString MediaMeta::senderAvatar() const {
    return json::text(o_.value(u"sender_avatar"));
}

QString MediaMeta::name() const {
    return json::name(o_.value(u"name"));
}

std::optional<qint64> MediaMeta::size() const {
    const std::optional<qint64> n = json::optInteger(o_.value(u"size"));
    return n && *n >= 0 ? n : std::nullopt;
}

std::optional<qint64> MediaMeta::width() const {
    return side(o_.value(u"width"));
}

std::optional<qint64> MediaMeta::height() const {
    return side(o_.value(u"height"));
}

int MediaMeta::durationSeconds() const {
    const QJsonValue d = o_.value(u"duration");
    double secs = 0;
    if (d.isDouble()) {
        secs = d.toDouble();
    } else if (d.isString()) {
        secs = d.toString().trimmed().toDouble();
    }
    return std::isfinite(secs) && secs > 0 ? int(std::min(std::floor(secs), 1e6)) : 0;
}

// Times as the server sends them (epoch seconds or milliseconds as numbers or
// digit texts, ISO 8601 texts) and the labels shown for any resulting value.
#include <cstring>

#include "fuzz_support.h"
#include "utils/json_read.h"
#include "utils/time_display.h"

namespace {

constexpr qint64 kNowMs = 1766620800000;  // a fixed "now" keeps runs repeatable

void labels(qint64 ms) {
    fuzz::keep(formatConvListTime(ms));
    fuzz::keep(formatChatDivider(ms));
    fuzz::keep(formatDayLabel(ms));
    fuzz::keep(sameDisplayDay(ms, kNowMs));
    fuzz::keep(formatLastSeen(ms, false));
}

void value(const QJsonValue &v) {
    if (const auto ms = json::tsMs(v)) {
        labels(*ms);
    }
    fuzz::keep(json::integer(v));
    fuzz::keep(json::optInteger(v));
    fuzz::keep(json::isInteger(v));
    fuzz::keep(json::text(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool pinned = (TimeDisplay::setNowProvider([] { return kNowMs; }), true);
    fuzz::keep(pinned);

    const QByteArray raw = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(raw);
    // The bytes as a JSON value ("created_at": <bytes>), and as a text.
    for (const QJsonValue &v : QJsonDocument::fromJson("[" + raw + "]").array()) {
        value(v);
    }
    value(QJsonValue(text));
    if (const auto ms = json::isoToMs(text)) {
        labels(*ms);
    }
    // Any stored time, e.g. a cache row written by an older version.
    if (size >= sizeof(qint64)) {
        qint64 ms = 0;
        std::memcpy(&ms, data, sizeof ms);
        labels(ms);
    }
    return 0;
}

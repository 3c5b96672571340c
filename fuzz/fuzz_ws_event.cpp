// One WebSocket frame, read as the client reads it (text or binary, JSON
// object with "type" and "data") and decoded into its typed event.
#include <QStringDecoder>
#include <variant>

#include "fuzz_support.h"
#include "models/ws_event.h"
#include "utils/time_display.h"

namespace {

void decodeFrame(const QByteArray &utf8) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return;
    }
    const QJsonObject frame = doc.object();
    const QJsonValue type = frame.value(QLatin1String("type"));
    if (!type.isString()) {
        return;
    }
    const QJsonValue data = frame.value(QLatin1String("data"));
    const ws::Event event =
        ws::decode(type.toString(), data.isObject() ? data.toObject() : QJsonObject());
    if (const auto *m = std::get_if<ws::NewMessage>(&event)) {
        fuzz::keep(formatConvListTime(m->listTimeMs.value_or(0)));
        fuzz::keep(m->message.previewText());
    }
    std::visit([](const auto &e) { fuzz::keep(e); }, event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw = fuzz::bytes(data, size);
    // A text frame arrives as a QString; a binary one must be strict UTF-8.
    decodeFrame(QString::fromUtf8(raw).toUtf8());
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = strict.decode(raw);
    if (!strict.hasError()) {
        decodeFrame(text.toUtf8());
    }
    return 0;
}

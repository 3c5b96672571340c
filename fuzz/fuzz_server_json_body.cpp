// A REST request body on the dev server: the JSON object every handler reads,
// and the lenient readers for ids, flags, texts, id lists and media references.
#include <QSet>

#include "api_error.h"
#include "api_request.h"
#include "fuzz_support.h"
#include "json_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ApiRequest req;
    req.body = fuzz::bytes(data, size);
    QJsonObject body;
    try {
        body = req.json();
    } catch (const ApiError &e) {
        fuzz::check(e.status == 400, "a malformed body is a 400");
        return 0;
    }
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QJsonValue v = it.value();
        const auto id = JsonInput::id(v);
        fuzz::check(!id || *id > 0, "ids are positive");
        fuzz::keep(JsonInput::flag(v));
        if (const auto s = JsonInput::string(v)) {
            fuzz::keep(isMediaRef(*s));
        }
        if (const auto ids = JsonInput::idList(v)) {
            const QSet<qint64> distinct(ids->begin(), ids->end());
            fuzz::check(distinct.size() == ids->size(), "an id list holds each id once");
        }
    }
    return 0;
}

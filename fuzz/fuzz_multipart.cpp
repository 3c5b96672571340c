// An upload request on the dev server: the Content-Type header (first line of
// the input) and the multipart/form-data body (the rest).
#include "fuzz_support.h"
#include "multipart_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw = fuzz::bytes(data, size);
    const qsizetype eol = raw.indexOf('\n');
    const QByteArray contentType = eol < 0 ? raw : raw.left(eol);
    const QByteArray body = eol < 0 ? QByteArray() : raw.mid(eol + 1);
    const auto parts = MultipartParser::parse(contentType, body);
    if (!parts) {
        return 0;
    }
    fuzz::check(parts->size() <= 16, "at most 16 parts");
    qsizetype total = 0;
    for (const MultipartParser::Part &p : *parts) {
        total += p.data.size();
    }
    fuzz::check(total <= body.size(), "parts are cut from the body");
    return 0;
}

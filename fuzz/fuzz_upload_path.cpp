// A request path on the dev server and the check in front of /uploads/: only
// names the server generated may reach the file system.
#include <QRegularExpression>
#include <QUrl>

#include "fuzz_support.h"
#include "request_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw = fuzz::bytes(data, size);
    // The path as the HTTP request line carries it, and as a full URL.
    for (const QUrl &url : {QUrl::fromEncoded("http://127.0.0.1" + raw),
                            QUrl(QString::fromUtf8(raw), QUrl::TolerantMode)}) {
        const QStringList segs = RequestPath::split(url);
        for (const QString &s : segs) {
            fuzz::check(!s.isEmpty(), "no segment is empty");
        }
        const auto file = RequestPath::uploadFile(segs);
        if (!file) {
            continue;
        }
        static const QRegularExpression kSafe(QStringLiteral(
            "^(image|file|voice|video|avatar)/[0-9]{6}/[0-9a-f]{32}(\\.[a-z0-9]+)?$"));
        fuzz::check(kSafe.match(*file).hasMatch(), "an upload path stays inside its folder");
        fuzz::check(!file->contains(QLatin1String("..")), "no upload path climbs out");
    }
    return 0;
}

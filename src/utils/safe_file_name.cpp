#include "utils/safe_file_name.h"

#include <QUrl>

namespace SafeFileName {

namespace {
constexpr int kMaxNameLength = 200;
}

QString sanitize(const QString &name, const QString &fallback) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Separators of every platform, characters Windows refuses, and controls.
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format) {
            out += u'_';
        } else {
            out += c;
        }
    }
    out = out.trimmed();
    // Leading dots would make a hidden file or "..": drop them.
    while (out.startsWith(u'.')) {
        out.remove(0, 1);
    }
    while (out.endsWith(u'.') || out.endsWith(u' ')) {
        out.chop(1);
    }
    if (out.size() > kMaxNameLength) {
        out = out.right(kMaxNameLength);
    }
    return out.isEmpty() ? fallback : out;
}

QString forImageUrl(const QString &url, qint64 nowMs) {
    QString fallback = QStringLiteral("tovi-") + QString::number(nowMs) + QStringLiteral(".jpg");
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(u'/');
    QString segment = slash >= 0 ? path.mid(slash + 1) : path;
    if (segment.isEmpty()) {
        return fallback;
    }
    if (!segment.contains(u'.')) {
        segment += QStringLiteral(".jpg");
    }
    QString safe = sanitize(segment, fallback);
    if (!safe.contains(u'.')) {
        safe += QStringLiteral(".jpg");
    }
    return safe;
}

}  // namespace SafeFileName

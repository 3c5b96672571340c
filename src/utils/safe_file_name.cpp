#include "utils/safe_file_name.h"

#include "utils/display_text.h"

#include <QUrl>

namespace SafeFileName {

namespace {

constexpr qsizetype kMaxNameLength = 200;  // UTF-16 units
// Bytes in UTF-8: most file systems take 255, and a " (9999)" may still be added.
constexpr qsizetype kMaxNameBytes = 240;
// A longer tail after the last dot is not an extension worth keeping.
constexpr qsizetype kMaxExtensionLength = 16;

bool fits(QStringView name) {
    return name.size() <= kMaxNameLength && name.toUtf8().size() <= kMaxNameBytes;
}

// The first characters of `text` that leave room for `tail`; never half of a
// surrogate pair.
QString headFitting(const QString &text, const QString &tail) {
    qsizetype n = qMin(text.size(), kMaxNameLength - tail.size());
    while (n > 0 && !fits(QString(text.left(n) + tail))) {
        --n;
    }
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return text.left(qMax<qsizetype>(n, 0));
}

// A long name loses the end of its stem; the extension stays.
QString shortened(const QString &name) {
    if (fits(name)) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype extension = dot > 0 ? name.size() - dot : 0;
    if (extension > 1 && extension <= kMaxExtensionLength) {
        const QString suffix = name.mid(dot);
        const QString stem = headFitting(name.left(dot), suffix).trimmed();
        if (!stem.isEmpty()) {
            return stem + suffix;
        }
    }
    return headFitting(name, QString()).trimmed();
}

}  // namespace

QString sanitize(const QString &name, const QString &fallback) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Separators of every platform, characters Windows refuses, and controls.
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Control) {
            out += u'_';
        } else {
            out += c;
        }
    }
    // Invisible format characters go: a right-to-left override would show
    // "gpj.exe" as "exe.jpg" in every file manager.
    out = DisplayText::plain(out).trimmed();
    // Leading dots would make a hidden file or "..": drop them.
    while (out.startsWith(u'.')) {
        out.remove(0, 1);
    }
    while (out.endsWith(u'.') || out.endsWith(u' ')) {
        out.chop(1);
    }
    out = shortened(out);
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

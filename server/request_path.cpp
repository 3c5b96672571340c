#include "request_path.h"

#include <QRegularExpression>

QStringList RequestPath::split(const QUrl &url) {
    const QString enc = url.path(QUrl::FullyEncoded);
    QStringList out;
    for (const QString &s : enc.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(s.toLatin1()));
    return out;
}

std::optional<QString> RequestPath::uploadFile(const QStringList &segs) {
    static const QRegularExpression kName(QStringLiteral("^[0-9a-f]{32}(\\.[a-z0-9]{1,8})?$"));
    static const QRegularExpression kKind(QStringLiteral("^(image|file|voice|video|avatar)$"));
    static const QRegularExpression kMonth(QStringLiteral("^\\d{6}$"));
    if (segs.size() != 4 || segs[0] != QLatin1String("uploads") ||
        !kKind.match(segs[1]).hasMatch() || !kMonth.match(segs[2]).hasMatch() ||
        !kName.match(segs[3]).hasMatch())
        return std::nullopt;
    return segs[1] + QLatin1Char('/') + segs[2] + QLatin1Char('/') + segs[3];
}

#include "utils/link_text.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace LinkText {
namespace {

const QRegularExpression &pattern() {
    // Stops at white space, quotes, angle brackets and at the first Chinese
    // character or full-width mark: Chinese sentences put no space after links.
    // Invisible format characters end it too, so what is opened is what is seen.
    static const QRegularExpression re(
        QStringLiteral(
            "((?:https?://|www\\.)[^\\s<>\"'\\p{Cf}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}"
            "\\x{4E00}-\\x{9FFF}]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool systemOpen(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

Opener &opener() {
    static Opener current = systemOpen;
    return current;
}

bool isTrailingPunctuation(QChar c) {
    static const QString kChars = QStringLiteral(").,;:!?'\"]");
    return kChars.contains(c);
}

}  // namespace

QList<Run> split(const QString &text) {
    QList<Run> runs;
    qsizetype pos = 0;
    auto it = pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString link = trimUrl(m.captured(1));
        if (link.isEmpty()) {
            continue;
        }
        const qsizetype start = m.capturedStart(1);
        if (start > pos) {
            runs.append({text.mid(pos, start - pos), false});
        }
        runs.append({link, true});
        pos = start + link.size();
    }
    if (pos < text.size()) {
        runs.append({text.mid(pos), false});
    }
    return runs;
}

QString trimUrl(QString url) {
    while (!url.isEmpty()) {
        const QChar last = url.back();
        if (!isTrailingPunctuation(last)) {
            break;
        }
        if (last == u')' && url.count(u'(') == url.count(u')')) {
            break;
        }
        url.chop(1);
    }
    return url;
}

QUrl openableUrl(const QString &address) {
    QString s = trimUrl(address.trimmed());
    if (s.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        s.prepend(QLatin1String("https://"));
    }
    QUrl url(s, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return {};
    }
    return url;
}

bool open(const QString &address) {
    const QUrl url = openableUrl(address);
    if (!url.isValid()) {
        return false;
    }
    // A failing opener is ignored like any other failure to open.
    return opener()(url);
}

Opener setOpener(Opener replacement) {
    Opener previous = std::move(opener());
    opener() = replacement ? std::move(replacement) : Opener(systemOpen);
    return previous;
}

}  // namespace LinkText

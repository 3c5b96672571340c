#include "utils/search_highlight.h"

#include <algorithm>

namespace {

void findAll(const QString &text, const QString &needle, QList<SearchHighlight::Range> &out) {
    if (needle.isEmpty()) {
        return;
    }
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
        out.append({int(at), int(needle.size())});
    }
}

}  // namespace

QList<SearchHighlight::Range> SearchHighlight::ranges(const QString &text, const QString &query) {
    QList<Range> found;
    for (const QString &part : query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype before = found.size();
        findAll(text, part, found);
        if (found.size() > before) {
            continue;
        }
        // Letters, digits and ideographs one at a time: "周五记得" in "周五，记得".
        for (qsizetype i = 0; i < part.size(); ++i) {
            const qsizetype len = part.at(i).isHighSurrogate() && i + 1 < part.size() ? 2 : 1;
            const QString piece = part.mid(i, len);
            if (piece.at(0).isLetterOrNumber() || piece.at(0).isSurrogate()) {
                findAll(text, piece, found);
            }
            i += len - 1;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Range &a, const Range &b) { return a.start < b.start; });
    QList<Range> merged;
    for (const Range &r : found) {
        if (!merged.isEmpty() && r.start <= merged.last().start + merged.last().length) {
            Range &last = merged.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            merged.append(r);
        }
    }
    return merged;
}

QString SearchHighlight::excerpt(const QString &text, const QString &query, int lead,
                                 QList<Range> *rangesOut) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QList<Range> found = ranges(line, query);
    int cut = 0;
    QString prefix;
    if (!found.isEmpty() && found.first().start > lead) {
        cut = found.first().start - lead;
        // Never split a surrogate pair.
        if (cut > 0 && line.at(cut).isLowSurrogate()) {
            --cut;
        }
        prefix = QStringLiteral("…");
    }
    if (rangesOut) {
        rangesOut->clear();
        for (Range r : std::as_const(found)) {
            r.start += int(prefix.size()) - cut;
            rangesOut->append(r);
        }
    }
    return prefix + line.mid(cut);
}

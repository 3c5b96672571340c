#pragma once

#include <QChar>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

// The name index for Chinese names: full pinyin, initials, the index letter
// ("A".."Z" or "#"), a sort key and pinyin-aware substring matching, so that
// "zs", "zhangsan" and "张三" all find 张三.
//
// Conversions go through ICU (Traditional-Simplified, Han-Latin, Latin-ASCII),
// one instance of each created on first use. Results are cached per exact
// input text for the life of the process; a name is converted once. Used from
// the GUI thread only, like every cache of the client.
class PinyinUtil {
public:
    // Full pinyin, lower case, syllables joined without separator; other
    // characters are copied. "张三" -> "zhangsan".
    static QString full(const QString &text);
    // First letter of each syllable, lower case; other characters copied.
    // "张三" -> "zs". A Chinese character without a reading makes the whole
    // conversion fall back to the lower-cased text.
    static QString initials(const QString &text);
    // 'A'..'Z', or '#' for empty names and names starting with a digit,
    // symbol, emoji or a character with no Latin initial.
    static QChar firstLetter(const QString &text);
    // Lower-case index letter (or '~' for '#', so those sort after 'z')
    // followed by the full pinyin of the trimmed text.
    static QString sortKey(const QString &text);
    // Sort keys compared by code units: <0, 0 or >0.
    static int compare(const QString &a, const QString &b);
    static bool lessThan(const QString &a, const QString &b) { return compare(a, b) < 0; }

    // Whether the trimmed, lower-cased query occurs in the lower-cased text,
    // its full pinyin or its initials. An empty query matches everything, an
    // empty text nothing.
    static bool matches(const QString &text, const QString &query);
    // matches() over several texts; empty (missing) texts are skipped.
    static bool matchesAny(const QStringList &texts, const QString &query);

    // Sorts `items` by the name `nameOf(item)` gives, in compare() order,
    // computing each key once (stable: equal names keep their order).
    template <typename T, typename NameOf>
    static void sortByName(QList<T> &items, NameOf nameOf) {
        QList<std::pair<QString, qsizetype>> keyed;
        keyed.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            keyed.append({sortKey(nameOf(std::as_const(items)[i])), i});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<T> out;
        out.reserve(items.size());
        for (const auto &k : std::as_const(keyed)) {
            out.append(std::move(items[k.second]));
        }
        items = std::move(out);
    }
    static void sortNames(QStringList &names) {
        sortByName(names, [](const QString &s) -> const QString & { return s; });
    }

    // For a long list of names arriving at once (a friends list): converts
    // those not cached yet on worker threads; the caller hands the result to
    // cacheConverted() on the GUI thread, after which every lookup is cached.
    struct ConvertedText {
        QString text;
        QString full;
        QString initials;
    };
    using Converted = QList<ConvertedText>;
    static QFuture<Converted> convertElsewhere(const QStringList &texts);
    static void cacheConverted(const Converted &converted);

    // Creates the transliterators and lets ICU build their tables now
    // instead of at the first conversion; safe to call from a worker thread
    // at start-up.
    static void prepare();

    // Test hooks: forget every converted text / how many are cached.
    static void clearCachesForTests();
    static qsizetype cachedTextsForTests();

private:
    static void convert(const QString &text);
    static QHash<QString, QString> &fullCache();
    static QHash<QString, QString> &shortCache();
    static QHash<QString, QString> &keyCache();
};

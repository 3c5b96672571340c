#include "utils/pinyin_util.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

// One instance of each, created on first use; nullptr when ICU cannot make
// it (then conversions fall back to the lower-cased text).
const icu::Transliterator *transliterator(const char *id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return t.release();
}

const icu::Transliterator *traditionalToSimplified() {
    static const std::unique_ptr<const icu::Transliterator> t(
        transliterator("Traditional-Simplified"));
    return t.get();
}

const icu::Transliterator *hanToLatin() {
    static const std::unique_ptr<const icu::Transliterator> t(transliterator("Han-Latin"));
    return t.get();
}

const icu::Transliterator *latinToAscii() {
    static const std::unique_ptr<const icu::Transliterator> t(transliterator("Latin-ASCII"));
    return t.get();
}

icu::UnicodeString toIcu(QStringView s) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

bool isChinese(char32_t cp) {
    return QChar::script(cp) == QChar::Script_Han;
}

struct Conversion {
    QString full;
    QString initials;
};

// The two conversions of one text in a single pass over ICU: each run of
// Chinese characters is converted as a phrase (so the converter's phrase
// readings apply) into space-separated syllables without tone marks.
Conversion convertText(const QString &text, const icu::Transliterator *ts,
                       const icu::Transliterator *hl, const icu::Transliterator *la) {
    if (!ts || !hl || !la) {
        return {text.toLower(), text.toLower()};
    }
    QString full;
    QString initials;
    bool initialsFailed = false;
    full.reserve(text.size() * 4);
    initials.reserve(text.size());

    qsizetype i = 0;
    const qsizetype n = text.size();
    auto codePointAt = [&text, n](qsizetype pos, qsizetype *len) -> char32_t {
        const QChar c = text.at(pos);
        if (c.isHighSurrogate() && pos + 1 < n && text.at(pos + 1).isLowSurrogate()) {
            *len = 2;
            return QChar::surrogateToUcs4(c, text.at(pos + 1));
        }
        *len = 1;
        return c.unicode();
    };
    while (i < n) {
        qsizetype len = 0;
        char32_t cp = codePointAt(i, &len);
        if (!isChinese(cp)) {
            full.append(QStringView(text).mid(i, len));
            initials.append(QStringView(text).mid(i, len));
            i += len;
            continue;
        }
        const qsizetype start = i;
        while (i < n) {
            cp = codePointAt(i, &len);
            if (!isChinese(cp)) {
                break;
            }
            i += len;
        }
        icu::UnicodeString run = toIcu(QStringView(text).mid(start, i - start));
        ts->transliterate(run);
        hl->transliterate(run);
        la->transliterate(run);
        const QString latin = fromIcu(run);
        // Syllables come out separated by spaces; a character the converter
        // has no reading for comes out unchanged.
        for (const QStringView syllable :
             QStringView(latin).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool unread = false;
            for (const QChar c : syllable) {
                if (c.isSurrogate() || isChinese(c.unicode())) {
                    unread = true;
                    continue;
                }
                full.append(c);
            }
            if (unread) {
                initialsFailed = true;
            } else {
                initials.append(syllable.front());
            }
        }
    }
    if (initialsFailed) {
        initials = text;
    }
    return {full.toLower(), initials.toLower()};
}

QChar letterFromInitials(const QString &trimmed) {
    const QString ini = PinyinUtil::initials(trimmed);
    if (ini.isEmpty()) {
        return QLatin1Char('#');
    }
    const char16_t c = ini.front().unicode();
    if (c >= u'a' && c <= u'z') {
        return QChar(char16_t(c - u'a' + u'A'));
    }
    return QLatin1Char('#');
}

}  // namespace

QHash<QString, QString> &PinyinUtil::fullCache() {
    static QHash<QString, QString> cache;  // _full
    return cache;
}

QHash<QString, QString> &PinyinUtil::shortCache() {
    static QHash<QString, QString> cache;  // _short
    return cache;
}

// Sort keys, so that a sort compares cached keys instead of rebuilding them.
QHash<QString, QString> &PinyinUtil::keyCache() {
    static QHash<QString, QString> cache;
    return cache;
}

void PinyinUtil::convert(const QString &text) {
    const Conversion c = convertText(text, traditionalToSimplified(), hanToLatin(), latinToAscii());
    fullCache().insert(text, c.full);
    shortCache().insert(text, c.initials);
}

QString PinyinUtil::full(const QString &text) {
    auto it = fullCache().constFind(text);
    if (it == fullCache().constEnd()) {
        convert(text);
        it = fullCache().constFind(text);
    }
    return *it;
}

QString PinyinUtil::initials(const QString &text) {
    auto it = shortCache().constFind(text);
    if (it == shortCache().constEnd()) {
        convert(text);
        it = shortCache().constFind(text);
    }
    return *it;
}

QChar PinyinUtil::firstLetter(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QLatin1Char('#');
    }
    const char16_t c = trimmed.front().unicode();
    if (c >= u'A' && c <= u'Z') {
        return QChar(c);
    }
    if (c >= u'a' && c <= u'z') {
        return QChar(char16_t(c - u'a' + u'A'));
    }
    return letterFromInitials(trimmed);
}

QString PinyinUtil::sortKey(const QString &text) {
    auto it = keyCache().constFind(text);
    if (it != keyCache().constEnd()) {
        return *it;
    }
    const QChar letter = firstLetter(text);
    const QChar prefix = letter == QLatin1Char('#') ? QLatin1Char('~') : letter.toLower();
    QString key = prefix + full(text.trimmed());
    keyCache().insert(text, key);
    return key;
}

int PinyinUtil::compare(const QString &a, const QString &b) {
    return sortKey(a).compare(sortKey(b));
}

bool PinyinUtil::matches(const QString &text, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) {
        return true;
    }
    if (text.isEmpty()) {
        return false;
    }
    return text.toLower().contains(q) || full(text).contains(q) || initials(text).contains(q);
}

bool PinyinUtil::matchesAny(const QStringList &texts, const QString &query) {
    if (query.trimmed().isEmpty()) {
        return true;
    }
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&query](const QString &t) { return !t.isEmpty() && matches(t, query); });
}

void PinyinUtil::prepare() {
    // Making them is half the set-up; ICU builds the rest of its tables on
    // the first conversion. A copy converts a few words here, so that the
    // first real conversion finds them built (copies share those tables and
    // may be used on another thread than the originals).
    icu::UnicodeString sample = toIcu(u"漢字拼音排序 張三 李四");
    for (const icu::Transliterator *t : {traditionalToSimplified(), hanToLatin(), latinToAscii()}) {
        if (t) {
            const std::unique_ptr<icu::Transliterator> copy(t->clone());
            copy->transliterate(sample);
        }
    }
}

void PinyinUtil::clearCachesForTests() {
    fullCache().clear();
    shortCache().clear();
    keyCache().clear();
}

qsizetype PinyinUtil::cachedTextsForTests() {
    return fullCache().size();
}

QFuture<PinyinUtil::Converted> PinyinUtil::convertElsewhere(const QStringList &texts) {
    // Only what is not cached yet, once each.
    QStringList todo;
    QSet<QString> seen;
    for (const QString &t : texts) {
        if (!t.isEmpty() && !fullCache().contains(t) && !seen.contains(t)) {
            seen.insert(t);
            todo.append(t);
        }
    }
    // A transliterator is not to be used by two threads at once, and cloning
    // one reads it: the worker's copies are made here, on the caller's
    // thread. One worker, because ICU guards the rule data its
    // transliterators share with one lock, so more threads only wait.
    struct Copies {
        std::unique_ptr<icu::Transliterator> ts;
        std::unique_ptr<icu::Transliterator> hl;
        std::unique_ptr<icu::Transliterator> la;
    };
    auto copies = std::make_shared<Copies>();
    if (const icu::Transliterator *t = traditionalToSimplified()) {
        copies->ts.reset(t->clone());
    }
    if (const icu::Transliterator *t = hanToLatin()) {
        copies->hl.reset(t->clone());
    }
    if (const icu::Transliterator *t = latinToAscii()) {
        copies->la.reset(t->clone());
    }
    return QtConcurrent::run([copies, todo = std::move(todo)] {
        Converted out;
        out.reserve(todo.size());
        for (const QString &text : todo) {
            const Conversion c =
                convertText(text, copies->ts.get(), copies->hl.get(), copies->la.get());
            out.append({text, c.full, c.initials});
        }
        return out;
    });
}

void PinyinUtil::cacheConverted(const Converted &converted) {
    for (const auto &c : converted) {
        fullCache().insert(c.text, c.full);
        shortCache().insert(c.text, c.initials);
    }
}

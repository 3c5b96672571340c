#include "services/search_tokenizer.h"

#include <sqlite3.h>
#include <QChar>

namespace {

enum class CharClass { Separator, Ignored, Single, Word };

// Decodes one code point; invalid bytes come out as U+FFFD, one byte each.
char32_t decode(const unsigned char *p, int left, int *len) {
    const unsigned char b = p[0];
    int need = 0;
    char32_t cp = 0;
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0) {
        need = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        need = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        need = 3;
        cp = b & 0x07;
    } else {
        *len = 1;
        return 0xFFFD;
    }
    if (need >= left) {
        *len = 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *len = need + 1;
    return cp;
}

void append(QByteArray &out, char32_t cp) {
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

CharClass classify(char32_t &cp) {
    if (cp < 0x80) {
        if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) {
            return CharClass::Word;
        }
        if (cp >= 'A' && cp <= 'Z') {
            cp += 'a' - 'A';
            return CharClass::Word;
        }
        return CharClass::Separator;
    }
    // Joiners, variation selectors and skin tones only dress the emoji before them.
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF)) {
        return CharClass::Ignored;
    }
    // Full-width letters and digits are the ASCII ones.
    if ((cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
        (cp >= 0xFF41 && cp <= 0xFF5A)) {
        cp -= 0xFEE0;
        return classify(cp);
    }
    switch (QChar::script(cp)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Thai:
            return CharClass::Single;
        default:
            break;
    }
    if (QChar::category(cp) == QChar::Symbol_Other) {
        return CharClass::Single;  // emoji and pictographs
    }
    if (QChar::isLetterOrNumber(cp)) {
        cp = QChar::toLower(cp);
        return CharClass::Word;
    }
    return CharClass::Separator;
}

// The FTS5 side: a stateless tokenizer.
struct Fts5Tok {};

int tokCreate(void *, const char **, int, Fts5Tokenizer **out) {
    static Fts5Tok shared;
    *out = reinterpret_cast<Fts5Tokenizer *>(&shared);
    return SQLITE_OK;
}

void tokDelete(Fts5Tokenizer *) {}

int tokTokenize(Fts5Tokenizer *, void *ctx, int, const char *text, int size,
                int (*xToken)(void *, int, const char *, int, int, int)) {
    int rc = SQLITE_OK;
    SearchTokenizer::tokenize(text, size, [&](const SearchTokenizer::Token &t) {
        rc = xToken(ctx, 0, t.text.constData(), int(t.text.size()), t.start, t.end);
        return rc == SQLITE_OK;
    });
    return rc;
}

fts5_api *fts5Of(sqlite3 *db) {
    fts5_api *api = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

}  // namespace

bool SearchTokenizer::tokenize(const char *utf8, int size,
                               const std::function<bool(const Token &)> &emit) {
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    Token word;
    bool inWord = false;
    auto flush = [&](int end) {
        if (!inWord) {
            return true;
        }
        inWord = false;
        word.end = end;
        word.word = true;
        return emit(word);
    };
    int i = 0;
    while (i < size) {
        int len = 1;
        char32_t cp = decode(p + i, size - i, &len);
        switch (classify(cp)) {
            case CharClass::Word:
                if (!inWord) {
                    inWord = true;
                    word.text.clear();
                    word.start = i;
                }
                append(word.text, cp);
                break;
            case CharClass::Ignored:
                break;
            case CharClass::Single: {
                if (!flush(i)) {
                    return false;
                }
                Token t;
                append(t.text, cp);
                t.start = i;
                t.end = i + len;
                if (!emit(t)) {
                    return false;
                }
                break;
            }
            case CharClass::Separator:
                if (!flush(i)) {
                    return false;
                }
                break;
        }
        i += len;
    }
    return flush(size);
}

QList<SearchTokenizer::Token> SearchTokenizer::tokens(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QList<Token> out;
    tokenize(utf8.constData(), int(utf8.size()), [&](const Token &t) {
        out.append(t);
        return true;
    });
    return out;
}

bool SearchTokenizer::registerOn(sqlite3 *db) {
    fts5_api *api = fts5Of(db);
    if (!api) {
        return false;
    }
    static fts5_tokenizer tokenizer{tokCreate, tokDelete, tokTokenize};
    return api->xCreateTokenizer(api, kName, nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

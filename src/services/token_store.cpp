#include "services/token_store.h"

#include "platform/preferences.h"
#include "utils/async.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <QDebug>
#include <QObject>

namespace {

const QString kService = QStringLiteral("tovi");
const QString kTokenKey = QStringLiteral("jwt_token");
const QString kUserIdKey = QStringLiteral("jwt_user_id");
const QString kXidKey = QStringLiteral("jwt_xid");
const QString kNicknameKey = QStringLiteral("jwt_nickname");
const QString kAvatarUrlKey = QStringLiteral("jwt_avatar_url");

std::optional<QString> g_token;
std::optional<QString> g_userId;
std::optional<QString> g_nickname;
std::optional<QString> g_xid;
std::optional<QString> g_avatarUrl;
bool g_keychainEnabled = true;
bool g_lastKeychainOk = true;
bool g_fallbackLogged = false;

// Keychain writes finish in any order, so the latest in-memory token is what
// gets persisted: every change bumps `wanted`; one writer loop persists the
// then-current token until it has caught up, and each caller waits for its
// own generation.
class PersistSignal : public QObject {
    Q_OBJECT
public:
    quint64 wanted = 0;
    quint64 done = 0;
    bool running = false;
Q_SIGNALS:
    void progressed();
};

PersistSignal &persist() {
    static auto *p = new PersistSignal;  // lives until the process ends
    return *p;
}

// Different profile slots keep different sessions, so the keychain entry is
// named after this slot's preferences file.
QString keychainKey() {
    return kTokenKey + QLatin1Char(':') + Preferences::filePath();
}

void noteFallback() {
    g_lastKeychainOk = false;
    if (!g_fallbackLogged) {
        g_fallbackLogged = true;
        qInfo() << "[auth] no keychain available; the session is kept in the preferences file, "
                   "readable by its owner only";
    }
}

QCoro::Task<bool> keychainWrite(const std::optional<QString> &token) {
    if (!g_keychainEnabled) {
        co_return false;
    }
    std::unique_ptr<QKeychain::Job> job;
    if (token) {
        auto *w = new QKeychain::WritePasswordJob(kService);
        w->setKey(keychainKey());
        w->setTextData(*token);
        job.reset(w);
    } else {
        auto *d = new QKeychain::DeletePasswordJob(kService);
        d->setKey(keychainKey());
        job.reset(d);
    }
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    const auto err = job->error();
    co_return err == QKeychain::NoError || (!token && err == QKeychain::EntryNotFound);
}

struct ReadResult {
    bool ok = false;  // the keychain answered (found or not found)
    std::optional<QString> token;
};

QCoro::Task<ReadResult> keychainRead() {
    if (!g_keychainEnabled) {
        co_return ReadResult{};
    }
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kService));
    job->setAutoDelete(false);
    job->setKey(keychainKey());
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError) {
        co_return ReadResult{true, job->textData()};
    }
    if (job->error() == QKeychain::EntryNotFound) {
        co_return ReadResult{true, std::nullopt};
    }
    co_return ReadResult{};
}

void writePlainToken(const std::optional<QString> &token) {
    QSettings &s = Preferences::store();
    if (token) {
        s.setValue(kTokenKey, *token);
    } else {
        s.remove(kTokenKey);
    }
    Preferences::flush();
}

QCoro::Task<> persistLoop() {
    PersistSignal &p = persist();
    p.running = true;
    while (p.done < p.wanted) {
        const quint64 target = p.wanted;
        const std::optional<QString> token = g_token;
        bool ok = false;
        try {
            ok = co_await keychainWrite(token);
        } catch (...) {
            ok = false;
        }
        if (ok) {
            g_lastKeychainOk = true;
            // A token left in the file by an earlier fallback must not outlive this write.
            if (Preferences::store().contains(kTokenKey)) {
                writePlainToken(std::nullopt);
            }
        } else {
            noteFallback();
            writePlainToken(token);
        }
        p.done = target;
        Q_EMIT p.progressed();
    }
    p.running = false;
}

QCoro::Task<> persistToken() {
    PersistSignal &p = persist();
    const quint64 mine = ++p.wanted;
    if (!p.running) {
        persistLoop();  // eager: runs until its first wait
    }
    while (p.done < mine) {
        co_await qCoro(&p, &PersistSignal::progressed);
    }
}

}  // namespace

const std::optional<QString> &TokenStore::token() {
    return g_token;
}
const std::optional<QString> &TokenStore::userId() {
    return g_userId;
}
const std::optional<QString> &TokenStore::nickname() {
    return g_nickname;
}
const std::optional<QString> &TokenStore::xid() {
    return g_xid;
}
const std::optional<QString> &TokenStore::avatarUrl() {
    return g_avatarUrl;
}
bool TokenStore::signedIn() {
    return g_token && !g_token->isEmpty();
}

QCoro::Task<> TokenStore::save(QString token, std::optional<QString> userId,
                               std::optional<QString> xid, std::optional<QString> nickname) {
    g_token = token;
    if (userId) {
        g_userId = userId;
    }
    if (nickname) {
        g_nickname = nickname;
    }
    QSettings &s = Preferences::store();
    if (userId) {
        s.setValue(kUserIdKey, *userId);
    }
    if (xid) {
        g_xid = xid;
        s.setValue(kXidKey, *xid);
    }
    if (nickname) {
        s.setValue(kNicknameKey, *nickname);
    }
    Preferences::flush();
    co_await persistToken();
}

void TokenStore::saveProfile(const std::optional<QString> &xid,
                             const std::optional<QString> &nickname,
                             const std::optional<QString> &avatarUrl) {
    if (!signedIn()) {
        return;
    }
    QSettings &s = Preferences::store();
    auto keep = [&s](const QString &key, const std::optional<QString> &value,
                     std::optional<QString> &memory) {
        if (value && memory != value) {
            memory = value;
            s.setValue(key, *value);
        }
    };
    keep(kXidKey, xid, g_xid);
    keep(kNicknameKey, nickname, g_nickname);
    keep(kAvatarUrlKey, avatarUrl, g_avatarUrl);
    Preferences::flush();
}

QCoro::Task<> TokenStore::load() {
    QSettings &s = Preferences::store();
    auto read = [&s](const QString &key) -> std::optional<QString> {
        if (!s.contains(key)) {
            return std::nullopt;
        }
        return s.value(key).toString();
    };
    g_userId = read(kUserIdKey);
    g_nickname = read(kNicknameKey);
    g_xid = read(kXidKey);
    g_avatarUrl = read(kAvatarUrlKey);
    const std::optional<QString> plain = read(kTokenKey);
    // A profile that holds no account (never signed in here, or signed out)
    // has no session to find in the keychain: the sign-in screen does not
    // wait for the keychain's answer, and a token that its removal left
    // behind does not sign anyone in.
    if (!g_userId && !plain) {
        g_token.reset();
        co_return;
    }

    // A token in the file is the newest: it is written there only when the
    // keychain refused the latest save, and removed whenever a keychain write
    // succeeds. It signs in at once, without waiting for the keychain; moving
    // it there (over any older entry) goes on in the background. A keyring
    // that asks for its password where no prompt can show would otherwise
    // hold the program on the splash for good.
    if (plain && !plain->isEmpty()) {
        g_token = plain;
        if (g_keychainEnabled) {
            startDetached(persistToken(), "[auth] ");
        }
        co_return;
    }

    ReadResult kc;
    try {
        kc = co_await keychainRead();
    } catch (...) {
        kc = ReadResult{};
    }
    if (!kc.ok) {
        noteFallback();
        g_token = plain;
        co_return;
    }
    g_lastKeychainOk = true;
    g_token = kc.token;
    if (kc.token && plain) {
        writePlainToken(std::nullopt);
    }
}

QCoro::Task<> TokenStore::clear() {
    g_token.reset();
    g_userId.reset();
    g_nickname.reset();
    g_xid.reset();
    g_avatarUrl.reset();
    QSettings &s = Preferences::store();
    s.remove(kUserIdKey);
    s.remove(kXidKey);
    s.remove(kNicknameKey);
    s.remove(kAvatarUrlKey);
    Preferences::flush();
    co_await persistToken();
}

void TokenStore::resetMemoryForTests() {
    g_token.reset();
    g_userId.reset();
    g_nickname.reset();
    g_xid.reset();
    g_avatarUrl.reset();
}

void TokenStore::setKeychainEnabledForTests(bool enabled) {
    g_keychainEnabled = enabled;
}

bool TokenStore::lastKeychainOk() {
    return g_lastKeychainOk;
}

#include "token_store.moc"

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/token_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Runs against the real Secret Service of the test session; the same binary
// also runs with no reachable session bus (TOVI_TEST_KEYRING=0), which is the
// owner-only file fallback.
class TestTokenStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    bool keyring_ = false;

    static void wait(QCoro::Task<> task) {
        bool done = false;
        task.then([&done] { done = true; }, [&done](const std::exception &) { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
    }

    static std::optional<QString> storedPlain(const QString &key) {
        QSettings file(Preferences::filePath(), QSettings::IniFormat);
        if (!file.contains(key)) {
            return std::nullopt;
        }
        return file.value(key).toString();
    }

    // A restart: nothing in memory, the same storage.
    static void restart() {
        TokenStore::resetMemoryForTests();
        Preferences::reopen();
    }

private Q_SLOTS:
    void initTestCase() {
        keyring_ = qEnvironmentVariable("TOVI_TEST_KEYRING") == QLatin1String("1");
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("TOVI_DATA_HOME", dir_->path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::resetMemoryForTests();
    }

    void saveAndRestore() {
        auto task = TokenStore::save(QStringLiteral("tok-A"), QStringLiteral("42"),
                                     QStringLiteral("tv_42"), QStringLiteral("小明"));
        // Memory changes before anything is written.
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("tok-A"));
        QCOMPARE(TokenStore::userId().value_or(QString()), QStringLiteral("42"));
        wait(std::move(task));
        QCOMPARE(TokenStore::lastKeychainOk(), keyring_);
        QCOMPARE(storedPlain(QStringLiteral("jwt_user_id")).value_or(QString()),
                 QStringLiteral("42"));
        QCOMPARE(storedPlain(QStringLiteral("jwt_xid")).value_or(QString()),
                 QStringLiteral("tv_42"));
        if (keyring_) {
            QVERIFY(!storedPlain(QStringLiteral("jwt_token")));
        } else {
            QCOMPARE(storedPlain(QStringLiteral("jwt_token")).value_or(QString()),
                     QStringLiteral("tok-A"));
            const auto perms = QFile::permissions(Preferences::filePath());
            QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                     QFileDevice::Permissions());
        }

        restart();
        QVERIFY(!TokenStore::token());
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("tok-A"));
        QCOMPARE(TokenStore::nickname().value_or(QString()), QStringLiteral("小明"));
    }

    void tokenOnlySaveKeepsTheRest() {
        wait(TokenStore::save(QStringLiteral("t1"), QStringLiteral("7"), QStringLiteral("x7"),
                              QStringLiteral("阿七")));
        wait(TokenStore::save(QStringLiteral("t2")));
        QCOMPARE(TokenStore::userId().value_or(QString()), QStringLiteral("7"));
        QCOMPARE(TokenStore::nickname().value_or(QString()), QStringLiteral("阿七"));
        restart();
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("t2"));
        QCOMPARE(storedPlain(QStringLiteral("jwt_xid")).value_or(QString()), QStringLiteral("x7"));
    }

    void clearIsImmediateAndLasting() {
        wait(TokenStore::save(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("x"),
                              QStringLiteral("n")));
        auto task = TokenStore::clear();
        QVERIFY(!TokenStore::token());
        QVERIFY(!TokenStore::userId());
        QVERIFY(!TokenStore::signedIn());
        wait(std::move(task));
        restart();
        wait(TokenStore::load());
        QVERIFY(!TokenStore::token());
        QVERIFY(!storedPlain(QStringLiteral("jwt_xid")));
        QVERIFY(!storedPlain(QStringLiteral("jwt_nickname")));
    }

    // Writes may finish in any order; what persists is the last call made.
    void overlappingSaveAndClearEndWithTheLastCall() {
        auto a = TokenStore::save(QStringLiteral("first"), QStringLiteral("1"));
        auto b = TokenStore::clear();
        auto c = TokenStore::save(QStringLiteral("second"));
        auto d = TokenStore::clear();
        wait(std::move(a));
        wait(std::move(b));
        wait(std::move(c));
        wait(std::move(d));
        restart();
        wait(TokenStore::load());
        QVERIFY(!TokenStore::token());
    }

    void plaintextTokenMovesIntoTheKeychain() {
        if (!keyring_) {
            QSKIP("needs a keyring");
        }
        {
            QSettings file(Preferences::filePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("jwt_token"), QStringLiteral("legacy"));
            file.setValue(QStringLiteral("jwt_user_id"), QStringLiteral("9"));
        }
        restart();
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("legacy"));
        // The move goes on after the start has the token.
        QTRY_VERIFY(!storedPlain(QStringLiteral("jwt_token")));
        restart();
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("legacy"));
        QCOMPARE(TokenStore::userId().value_or(QString()), QStringLiteral("9"));
    }

    // A save the keychain refused left the new token in the file and the
    // previous one in the keychain: the newer one signs in, and replaces the
    // old entry once the keychain takes it.
    void tokenInTheFileIsNewerThanTheKeychain() {
        if (!keyring_) {
            QSKIP("needs a keyring");
        }
        wait(TokenStore::save(QStringLiteral("old"), QStringLiteral("3")));
        QVERIFY(!storedPlain(QStringLiteral("jwt_token")));
        {
            QSettings file(Preferences::filePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("jwt_token"), QStringLiteral("new"));
        }
        restart();
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("new"));
        QTRY_VERIFY(!storedPlain(QStringLiteral("jwt_token")));
        restart();
        wait(TokenStore::load());
        QCOMPARE(TokenStore::token().value_or(QString()), QStringLiteral("new"));
    }

    // Without an account in the preferences the keychain is not read: what
    // it may still hold for this profile signs no one in.
    void profileWithoutAccountIsSignedOut() {
        if (!keyring_) {
            QSKIP("needs a keyring");
        }
        wait(TokenStore::save(QStringLiteral("t"), QStringLiteral("5")));
        {
            QSettings file(Preferences::filePath(), QSettings::IniFormat);
            file.remove(QStringLiteral("jwt_user_id"));
        }
        restart();
        wait(TokenStore::load());
        QVERIFY(!TokenStore::signedIn());
    }

    void emptyStoredTokenIsSignedOut() {
        wait(TokenStore::save(QString()));
        QVERIFY(!TokenStore::signedIn());
        restart();
        wait(TokenStore::load());
        QVERIFY(!TokenStore::signedIn());
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "test_token_store.moc"

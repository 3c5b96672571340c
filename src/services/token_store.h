#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

// Credentials of the signed-in user, readable at any moment. The in-memory
// fields change synchronously at the start of save() and clear(), before
// anything is written, so the next request already sees them.
//
// The token is kept in the system keychain (Secret Service through
// QtKeychain); where no keyring answers it falls back to the preferences file,
// readable by its owner only. User id, public account name, nickname and
// avatar address are plain preferences (they are what an offline start shows).
class TokenStore {
public:
    static const std::optional<QString> &token();
    static const std::optional<QString> &userId();
    static const std::optional<QString> &nickname();
    static const std::optional<QString> &xid();
    static const std::optional<QString> &avatarUrl();
    // A present, non-empty token.
    static bool signedIn();

    // Sets the token, and userId/nickname when given; writes "jwt_token" and,
    // for the arguments given, "jwt_user_id", "jwt_xid", "jwt_nickname".
    static QCoro::Task<> save(QString token, std::optional<QString> userId = std::nullopt,
                              std::optional<QString> xid = std::nullopt,
                              std::optional<QString> nickname = std::nullopt);
    // Keeps the profile shown for the session ("jwt_nickname",
    // "jwt_avatar_url", "jwt_xid", for the values given); nothing while
    // signed out.
    static void saveProfile(const std::optional<QString> &xid,
                            const std::optional<QString> &nickname,
                            const std::optional<QString> &avatarUrl);
    // Reads the stored credentials into memory; a plaintext token left in the
    // preferences moves into the keychain.
    static QCoro::Task<> load();
    // Forgets everything in memory at once, then removes all the keys.
    static QCoro::Task<> clear();

    // Test hooks.
    static void resetMemoryForTests();
    // false: act as if no keyring were running.
    static void setKeychainEnabledForTests(bool enabled);
    // Whether the last keychain access worked (false after a fallback).
    static bool lastKeychainOk();
};

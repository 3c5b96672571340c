#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// HMAC-SHA256 signed bearer tokens: "v1.<claims>.<signature>", base64url parts.
// The key lives in the data folder (owner-only file), never in the program.
class TokenSigner {
public:
    struct Claims {
        qint64 userId = 0;
        QString sessionId;
        qint64 issuedAtMs = 0;
        qint64 expiresAtMs = 0;
    };

    // Loads the key from `keyFile`, creating it with fresh random bytes when missing.
    explicit TokenSigner(const QString &keyFile);

    QString issue(const Claims &claims) const;
    // The claims of a well-formed token with a valid signature (expiry is not checked).
    std::optional<Claims> verify(const QString &token) const;

private:
    QByteArray sign(const QByteArray &payload) const;
    QByteArray key_;
};

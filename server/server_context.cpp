#include "server_context.h"

#include "secret_file.h"

#include <QDir>

ServerContext::ServerContext(ServerOptions o, const QString &dir)
    : opts(std::move(o))
    , dataDir(dir)
    , uploadsDir(QDir(dir).filePath(QStringLiteral("uploads")))
    , store(QDir(dir).filePath(QStringLiteral("tovi-devserver.db")))
    , signer(QDir(dir).filePath(QStringLiteral("token.key")))
    , adminSecret(
          SecretFile::loadOrCreateText(QDir(dir).filePath(QStringLiteral("admin.secret")), 16)) {
    QDir().mkpath(uploadsDir);
}

QString ServerContext::issueToken(qint64 userId, const QString &sessionId, qint64 ageMs) const {
    TokenSigner::Claims c;
    c.userId = userId;
    c.sessionId = sessionId;
    c.issuedAtMs = now() - ageMs;
    c.expiresAtMs = c.issuedAtMs + opts.tokenTtlS * 1000;
    return signer.issue(c);
}

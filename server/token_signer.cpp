#include "token_signer.h"

#include "secret_file.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace {
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

TokenSigner::TokenSigner(const QString &keyFile) : key_(SecretFile::loadOrCreate(keyFile, 32)) {}

QByteArray TokenSigner::sign(const QByteArray &payload) const {
    return QMessageAuthenticationCode::hash(payload, key_, QCryptographicHash::Sha256);
}

QString TokenSigner::issue(const Claims &c) const {
    const QJsonObject o{{"uid", QString::number(c.userId)},
                        {"sid", c.sessionId},
                        {"iat", double(c.issuedAtMs)},
                        {"exp", double(c.expiresAtMs)}};
    const QByteArray body = "v1." + QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(kB64);
    return QString::fromLatin1(body + '.' + sign(body).toBase64(kB64));
}

std::optional<TokenSigner::Claims> TokenSigner::verify(const QString &token) const {
    if (token.size() > 1024)
        return std::nullopt;
    const QByteArray t = token.toLatin1();
    const qsizetype dot = t.lastIndexOf('.');
    if (!t.startsWith("v1.") || dot <= 3)
        return std::nullopt;
    const QByteArray body = t.left(dot);
    const auto sig = QByteArray::fromBase64Encoding(t.mid(dot + 1),
                                                    kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!sig || sig.decoded.size() != 32)
        return std::nullopt;
    // Constant-time comparison so the signature cannot be guessed byte by byte.
    const QByteArray want = sign(body);
    unsigned char diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= uchar(want[i]) ^ uchar(sig.decoded[i]);
    if (diff != 0)
        return std::nullopt;
    const auto payload =
        QByteArray::fromBase64Encoding(body.mid(3), kB64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(payload.decoded).object();
    Claims c;
    c.userId = o.value("uid").toString().toLongLong();
    c.sessionId = o.value("sid").toString();
    c.issuedAtMs = qint64(o.value("iat").toDouble());
    c.expiresAtMs = qint64(o.value("exp").toDouble());
    if (c.userId <= 0 || c.sessionId.isEmpty())
        return std::nullopt;
    return c;
}

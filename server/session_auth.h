#pragma once

#include <QString>

struct ServerContext;

// Checks a bearer token: signature, expiry, session not signed out, account not
// banned. Used by REST requests and the WebSocket upgrade alike.
class SessionAuth {
public:
    struct Result {
        qint64 userId = 0;
        QString sessionId;
        int status = 401;
        int code = 401;
        QString msg;
        QString newToken;  // set when the token is old enough to be replaced
        bool ok() const { return userId > 0; }
    };

    static Result check(ServerContext &ctx, const QString &token);
    static QString bearer(const QByteArray &authorizationHeader);
};

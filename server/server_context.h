#pragma once

#include "clock.h"
#include "server_options.h"
#include "store.h"
#include "token_signer.h"

#include <QJsonObject>
#include <QString>
#include <memory>

class EventHub;

// Everything the routes share: options, database, clock, token signer, event hub.
struct ServerContext {
    ServerContext(ServerOptions o, const QString &dataDir);

    ServerOptions opts;
    QString dataDir;
    QString uploadsDir;
    Store store;
    Clock clock;
    TokenSigner signer;
    QString adminSecret;
    EventHub *hub = nullptr;

    qint64 now() const { return clock.nowMs(); }
    // A fresh token for the session, issued now (or `ageMs` earlier).
    QString issueToken(qint64 userId, const QString &sessionId, qint64 ageMs = 0) const;
};

#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

class QNetworkAccessManager;
class QNetworkRequest;

// The certificate authorities trusted besides the system's: those of the CA
// file in AppConfig (a private server's own CA). Every TLS connection of the
// program takes them from here: REST, WebSocket, pictures and downloads.
class TrustedCa {
public:
    // The certificates of the configured file; empty when none is configured
    // or none can be read. The file is read again when its path, size or
    // modification time changes.
    static QList<QSslCertificate> extra();
    // The default TLS configuration with those certificates added.
    static QSslConfiguration configuration();
    // Gives an https request that configuration when there is something to
    // add; other requests stay as they are.
    static void apply(QNetworkRequest &request);

    // A network manager keeps its open connections with the certificates they
    // were opened with; this drops them when the set has changed since
    // `seenGeneration` (the manager's own mark, updated here).
    static void dropStaleConnections(QNetworkAccessManager &nam, quint64 &seenGeneration);
};

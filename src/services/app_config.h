#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/ice_server.h"

// Deployment settings of this process, read once at start-up in this order:
// the command line (--server URL), the environment (TOVI_SERVER, TOVI_CA_FILE,
// TOVI_AUDIO, TOVI_TURN_USER, TOVI_TURN_CREDENTIAL, TOVI_ICE_SERVERS), then
// tovi.ini in the application's config folder. One server URL gives the REST
// base, the WebSocket URL and the media base.
class AppConfig {
public:
    static AppConfig &instance();

    // Reads the sources above; `args` are the process arguments.
    void load(const QStringList &args);

    // Test hook: sets the server URL and derives everything from it again.
    void setServerUrl(const QUrl &url);
    void setCaFile(const QString &path) { caFile_ = path; }
    void setIceServers(const QList<IceServer> &servers) { iceOverride_ = servers; }
    void setTurnCredentials(const QString &user, const QString &credential);
    void resetForTests();

    QUrl serverUrl() const { return server_; }
    // scheme://host[:port]/api/v1 (no trailing slash)
    QString restBase() const;
    // ws(s)://host[:port]/ws
    QString wsUrl() const;
    // scheme://host[:port]/uploads
    QString mediaBase() const;
    // An extra CA certificate file (PEM) trusted besides the system's.
    QString caFile() const { return caFile_; }
    // "test" gives a synthetic microphone and a null sink.
    QString audioMode() const { return audio_; }
    QString serverHost() const { return server_.host(); }
    QList<IceServer> iceServers() const;
    // The settings given on our command line, as arguments a copy of this
    // program can be started with to use the same configuration.
    QStringList commandLineSettings() const { return commandLine_; }
    // --route PATH: a screen to open once signed in (not passed on to new copies).
    QString startRoute() const { return startRoute_; }

private:
    AppConfig();
    QString originWith(const QString &scheme) const;

    QUrl server_;
    QString caFile_;
    QString audio_;
    QString publicStun_;
    QString turnUser_;
    QString turnCredential_;
    QList<IceServer> iceOverride_;
    QStringList commandLine_;
    QString startRoute_;
};

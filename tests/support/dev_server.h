#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

// Starts the tovi-devserver binary on a free loopback port with a fresh data
// folder, for integration tests and benchmarks; stops it on destruction.
//
//     DevServer server;
//     QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//     AppConfig::... server.baseUrl() ...
//
// Every account signs in with smsCode(). The admin helpers drive the server's
// loopback-only test hooks (ban, clock, aged tokens, app version).
class DevServer {
public:
    // `extraArgs` go to the server as they are, e.g. {"--recall-window", "2"}.
    explicit DevServer(const QStringList &extraArgs = {});
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    bool isRunning() const;
    // Stops the server; restart() starts it again on the same port and data
    // folder (false when the port could not be had again).
    void stop();
    bool restart();
    // Sends the server `signalNumber` (SIGTERM, SIGINT) without waiting.
    void sendSignal(int signalNumber);
    // Waits up to `waitMs` for the server to end; true when it ended by itself
    // with exit code 0.
    bool waitForCleanExit(int waitMs);
    // Kills the server at once (SIGKILL: no shutdown, no goodbye to clients);
    // restart() brings it back with the data it had written.
    void crash();
    QString errorString() const { return error_; }

    QUrl baseUrl() const { return base_; }   // http://127.0.0.1:PORT
    QUrl restBase() const;                   // .../api/v1
    QUrl wsUrl(const QString &token) const;  // ws://.../ws?token=...
    QString dataDir() const { return dir_.path(); }
    static QString smsCode() { return QStringLiteral("246810"); }

    // Everything the server printed on standard output so far, line by line.
    QStringList outputLines();

    // Test hooks. Each waits for the server's answer and returns its "data";
    // an empty object when the call failed.
    QJsonObject admin(const QString &path, const QJsonObject &body);
    bool banUser(const QString &userId, bool banned = true);
    // A valid token for the user whose issue time lies `ageSeconds` back.
    QString agedToken(const QString &userId, qint64 ageSeconds);
    // Moves the server's clock forward (recall window, SMS interval, token age).
    bool advanceClock(qint64 ms);
    // Gives messages (by id, in order) the times `timeOf(0..n-1)` (epoch ms)
    // in the server's database, written while the server is stopped; it is
    // started again after. False when a message is missing or the server did
    // not come back.
    bool setMessageTimes(const QStringList &ids, const std::function<qint64(int)> &timeOf);
    bool setAppVersion(const QJsonObject &answer);

private:
    void _start(const QString &port);

    QTemporaryDir dir_;
    QStringList extraArgs_;
    std::unique_ptr<QProcess> proc_;
    QUrl base_;
    QString error_;
    QByteArray out_;
};

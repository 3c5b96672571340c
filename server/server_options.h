#pragma once

#include <QString>
#include <QStringList>

// Command line of the dev server. Every interval is here so tests can shorten it.
struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 8080;
    QString dataDir;
    QString seed;
    QString smsCode;  // fixed code for demos and tests; random codes when empty
    QString tlsCert;
    QString tlsKey;

    int smsIntervalS = 60;
    int smsTtlS = 300;
    int smsMaxAttempts = 5;
    int recallWindowS = 120;
    qint64 tokenTtlS = 30LL * 24 * 3600;
    qint64 tokenRefreshAfterS = 24LL * 3600;
    qint64 maxJsonBody = 1 << 20;
    qint64 maxUploadBytes = 50LL << 20;
    qint64 maxImageBytes = 20LL << 20;
    int maxFrameBytes = 64 << 10;

    // Parses the arguments; on --help or an error prints and returns false with
    // the exit code in *exitCode.
    bool parse(const QStringList &args, int *exitCode);
};

#include "server_options.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <cstdio>

namespace {
const char *kHelpTail = R"(
The first line printed is the base URL (for example http://127.0.0.1:8080);
REST lives under /api/v1, the WebSocket at /ws?token=, files under /uploads/.
SMS codes are printed as "[sms] <phone> <code>".

Test hooks (loopback only): requests to /admin/... must carry the header
"x-admin-secret" with the contents of DATA/admin.secret, which is created at start.
  POST /admin/ban         {"user_id" or "phone", "banned": true|false}
  POST /admin/clock       {"advance_ms": N}   moves the server clock forward
  POST /admin/token       {"user_id", "age_s"} a token issued age_s seconds ago
  POST /admin/app-version {"windows": {...}}  the answer of /api/v1/app/version
The answer of /api/v1/app/version can also be put in DATA/app_version.json, e.g.
  {"windows": {"latest_build": 12, "min_build": 3, "url": "https://...", "latest_name": "1.2.0",
   "notes": "..."}}
)";

bool intOption(const QCommandLineParser &p, const QString &name, qint64 *out) {
    if (!p.isSet(name))
        return true;
    bool ok = false;
    const qint64 v = p.value(name).toLongLong(&ok);
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}
}  // namespace

bool ServerOptions::parse(const QStringList &args, int *exitCode) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("tovi-devserver: a local stand-in for the tovi server"));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("host"), QStringLiteral("Address to bind (default 127.0.0.1)."),
         QStringLiteral("addr")},
        {QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one (default 8080)."),
         QStringLiteral("n")},
        {QStringLiteral("data"), QStringLiteral("Folder for the database and files."),
         QStringLiteral("dir")},
        {QStringLiteral("seed"), QStringLiteral("Fill an empty database: 'demo'."),
         QStringLiteral("name")},
        {QStringLiteral("sms-code"), QStringLiteral("Accept this fixed code for every phone."),
         QStringLiteral("code")},
        {QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve https and wss."),
         QStringLiteral("file")},
        {QStringLiteral("tls-key"), QStringLiteral("PEM private key for --tls-cert."),
         QStringLiteral("file")},
        {QStringLiteral("sms-interval"),
         QStringLiteral("Seconds between two codes per phone (60)."), QStringLiteral("s")},
        {QStringLiteral("recall-window"),
         QStringLiteral("Seconds a message may be recalled (120)."), QStringLiteral("s")},
        {QStringLiteral("token-ttl"), QStringLiteral("Token lifetime in seconds (30 days)."),
         QStringLiteral("s")},
        {QStringLiteral("token-refresh-after"),
         QStringLiteral("Token age in seconds after which answers carry x-new-token (1 day)."),
         QStringLiteral("s")},
        {QStringLiteral("max-upload"), QStringLiteral("Largest upload in bytes (50 MiB)."),
         QStringLiteral("bytes")},
    });
    if (!p.parse(args)) {
        std::fprintf(stderr, "%s\n", qPrintable(p.errorText()));
        *exitCode = 2;
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::printf("%s%s", qPrintable(p.helpText()), kHelpTail);
        *exitCode = 0;
        return false;
    }
    if (p.isSet(QStringLiteral("host")))
        host = p.value(QStringLiteral("host"));
    if (p.isSet(QStringLiteral("port"))) {
        bool ok = false;
        const uint v = p.value(QStringLiteral("port")).toUInt(&ok);
        if (!ok || v > 65535) {
            std::fprintf(stderr, "invalid --port\n");
            *exitCode = 2;
            return false;
        }
        port = quint16(v);
    }
    dataDir = p.value(QStringLiteral("data"));
    seed = p.value(QStringLiteral("seed"));
    smsCode = p.value(QStringLiteral("sms-code"));
    tlsCert = p.value(QStringLiteral("tls-cert"));
    tlsKey = p.value(QStringLiteral("tls-key"));
    qint64 v = smsIntervalS;
    bool ok = intOption(p, QStringLiteral("sms-interval"), &v);
    smsIntervalS = int(v);
    v = recallWindowS;
    ok = ok && intOption(p, QStringLiteral("recall-window"), &v);
    recallWindowS = int(v);
    ok = ok && intOption(p, QStringLiteral("token-ttl"), &tokenTtlS);
    ok = ok && intOption(p, QStringLiteral("token-refresh-after"), &tokenRefreshAfterS);
    ok = ok && intOption(p, QStringLiteral("max-upload"), &maxUploadBytes);
    if (!ok) {
        std::fprintf(stderr, "invalid numeric option\n");
        *exitCode = 2;
        return false;
    }
    if (!seed.isEmpty() && seed != QStringLiteral("demo")) {
        std::fprintf(stderr, "unknown --seed %s\n", qPrintable(seed));
        *exitCode = 2;
        return false;
    }
    if (tlsCert.isEmpty() != tlsKey.isEmpty()) {
        std::fprintf(stderr, "--tls-cert and --tls-key go together\n");
        *exitCode = 2;
        return false;
    }
    if (!smsCode.isEmpty() &&
        !QRegularExpression(QStringLiteral("^\\d{6}$")).match(smsCode).hasMatch()) {
        std::fprintf(stderr, "--sms-code must be six digits\n");
        *exitCode = 2;
        return false;
    }
    return true;
}

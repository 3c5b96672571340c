#include "services/app_config.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QUrl kDefaultServer(QStringLiteral("http://127.0.0.1:8080"));
const QString kDefaultPublicStun = QStringLiteral("stun:stun.l.google.com:19302");
constexpr int kIcePort = 3478;

QString firstNonEmpty(std::initializer_list<QString> values) {
    for (const QString &v : values) {
        if (!v.isEmpty()) {
            return v;
        }
    }
    return {};
}
}  // namespace

AppConfig::AppConfig() {
    resetForTests();
}

AppConfig &AppConfig::instance() {
    static AppConfig config;
    return config;
}

void AppConfig::resetForTests() {
    server_ = kDefaultServer;
    caFile_.clear();
    audio_.clear();
    publicStun_ = kDefaultPublicStun;
    turnUser_.clear();
    turnCredential_.clear();
    iceOverride_.clear();
    commandLine_.clear();
    startRoute_.clear();
}

void AppConfig::load(const QStringList &args) {
    QString cliServer;
    startRoute_.clear();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--server") && i + 1 < args.size()) {
            cliServer = args.at(++i);
        } else if (a.startsWith(QLatin1String("--server="))) {
            cliServer = a.mid(9);
        } else if (a == QLatin1String("--route") && i + 1 < args.size()) {
            startRoute_ = args.at(++i);
        } else if (a.startsWith(QLatin1String("--route="))) {
            startRoute_ = a.mid(8);
        }
    }
    commandLine_.clear();
    if (!cliServer.isEmpty()) {
        commandLine_ << QStringLiteral("--server") << cliServer;
    }

    const QString iniPath =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/tovi/tovi.ini");
    QSettings ini(iniPath, QSettings::IniFormat);
    auto fromIni = [&ini](const char *key) { return ini.value(QLatin1String(key)).toString(); };

    const QString server =
        firstNonEmpty({cliServer, qEnvironmentVariable("TOVI_SERVER"), fromIni("server/url")});
    if (!server.isEmpty()) {
        setServerUrl(QUrl::fromUserInput(server));
    }
    caFile_ = firstNonEmpty({qEnvironmentVariable("TOVI_CA_FILE"), fromIni("server/ca_file")});
    audio_ = firstNonEmpty({qEnvironmentVariable("TOVI_AUDIO"), fromIni("audio/mode")});
    publicStun_ = firstNonEmpty({fromIni("ice/public_stun"), kDefaultPublicStun});
    turnUser_ = firstNonEmpty({qEnvironmentVariable("TOVI_TURN_USER"), fromIni("ice/turn_user")});
    turnCredential_ = firstNonEmpty(
        {qEnvironmentVariable("TOVI_TURN_CREDENTIAL"), fromIni("ice/turn_credential")});

    // A full list replaces the derived one: "url[|user|credential],url,..."
    const QString list =
        firstNonEmpty({qEnvironmentVariable("TOVI_ICE_SERVERS"), fromIni("ice/servers")});
    if (!list.isEmpty()) {
        QList<IceServer> servers;
        for (const QString &entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.trimmed().split(QLatin1Char('|'));
            servers.append({parts.value(0), parts.value(1), parts.value(2)});
        }
        iceOverride_ = servers;
    }
}

void AppConfig::setServerUrl(const QUrl &url) {
    server_ = url;
    server_.setPath({});
    server_.setQuery(QString());
    server_.setFragment({});
}

void AppConfig::setTurnCredentials(const QString &user, const QString &credential) {
    turnUser_ = user;
    turnCredential_ = credential;
}

QString AppConfig::originWith(const QString &scheme) const {
    QUrl u = server_;
    u.setScheme(scheme);
    return u.toString(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
}

QString AppConfig::restBase() const {
    return originWith(server_.scheme()) + QStringLiteral("/api/v1");
}

QString AppConfig::wsUrl() const {
    const bool tls = server_.scheme() == QLatin1String("https");
    return originWith(tls ? QStringLiteral("wss") : QStringLiteral("ws")) + QStringLiteral("/ws");
}

QString AppConfig::mediaBase() const {
    return originWith(server_.scheme()) + QStringLiteral("/uploads");
}

QList<IceServer> AppConfig::iceServers() const {
    if (!iceOverride_.isEmpty()) {
        return iceOverride_;
    }
    const QString host = server_.host();
    const QString hostPort = host + QLatin1Char(':') + QString::number(kIcePort);
    QList<IceServer> list;
    list.append({QStringLiteral("stun:") + hostPort, {}, {}});
    if (!publicStun_.isEmpty()) {
        list.append({publicStun_, {}, {}});
    }
    list.append({QStringLiteral("turn:") + hostPort + QStringLiteral("?transport=udp"), turnUser_,
                 turnCredential_});
    list.append({QStringLiteral("turn:") + hostPort + QStringLiteral("?transport=tcp"), turnUser_,
                 turnCredential_});
    return list;
}

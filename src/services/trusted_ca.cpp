#include "services/trusted_ca.h"

#include "services/app_config.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

struct Loaded {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QList<QSslCertificate> certificates;
    quint64 generation = 1;  // changes with the set of certificates
};

QMutex mutex;
Loaded loaded;

// One stat per call; the file is parsed only when it changed.
void refresh() {
    const QString path = AppConfig::instance().caFile();
    const QFileInfo info(path);
    const qint64 size = !path.isEmpty() && info.exists() ? info.size() : -1;
    const QDateTime modified = path.isEmpty() ? QDateTime() : info.lastModified();
    if (loaded.path == path && loaded.size == size && loaded.modified == modified) {
        return;
    }
    loaded.path = path;
    loaded.size = size;
    loaded.modified = modified;
    QList<QSslCertificate> certificates;
    if (!path.isEmpty()) {
        certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty()) {
            qInfo().noquote() << "[tls] no certificate could be read from the CA file" << path;
        }
    }
    if (certificates != loaded.certificates) {
        loaded.certificates = certificates;
        ++loaded.generation;
    }
}

}  // namespace

QList<QSslCertificate> TrustedCa::extra() {
    QMutexLocker lock(&mutex);
    refresh();
    return loaded.certificates;
}

void TrustedCa::dropStaleConnections(QNetworkAccessManager &nam, quint64 &seenGeneration) {
    quint64 now = 0;
    {
        QMutexLocker lock(&mutex);
        refresh();
        now = loaded.generation;
    }
    if (now != seenGeneration) {
        seenGeneration = now;
        nam.clearConnectionCache();
    }
}

QSslConfiguration TrustedCa::configuration() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = extra();
    if (!certificates.isEmpty()) {
        conf.addCaCertificates(certificates);
    }
    return conf;
}

void TrustedCa::apply(QNetworkRequest &request) {
    if (request.url().scheme() != QLatin1String("https") || extra().isEmpty()) {
        return;
    }
    request.setSslConfiguration(configuration());
}

#include "platform/connectivity.h"

#include <QDebug>
#include <QNetworkInformation>

namespace {

bool reachable(QNetworkInformation::Reachability r) {
    return r != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace

Connectivity &Connectivity::instance() {
    static auto *c = new Connectivity;  // lives until the process ends
    return *c;
}

void Connectivity::watchPlatform() {
    if (watching_) {
        return;
    }
    watching_ = true;
    // The default loader insists on NetworkManager; asking by feature also
    // accepts the GLib backend, which works on any desktop.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qInfo() << "[ws] no network information backend; relying on the heartbeat alone";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    qInfo().noquote() << "[ws] network information from" << info->backendName();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { onPlatformReport(reachable(r)); });
    if (!reachable(info->reachability())) {
        onPlatformReport(false);
    }
}

void Connectivity::onPlatformReport(bool hasNetwork) {
    if (injected_) {
        return;
    }
    hasNetwork_ = hasNetwork;
    Q_EMIT reported(hasNetwork);
}

void Connectivity::injectForTests(bool hasNetwork) {
    injected_ = true;
    hasNetwork_ = hasNetwork;
    Q_EMIT reported(hasNetwork);
}

#include "services/push_service.h"

#include "services/api_client.h"
#include "services/setting_service.h"
#include "services/token_store.h"
#include "utils/async.h"

#include <QDebug>
#include <QJsonObject>
#include <exception>

PushService &PushService::instance() {
    static auto *service = new PushService;  // lives until the process ends
    return *service;
}

PushTimings &PushService::timings() {
    static PushTimings t;
    return t;
}

PushService::PushService() {
    cidTimer_.setSingleShot(true);
    connect(&cidTimer_, &QTimer::timeout, this, &PushService::_cidRetryStep);
}

void PushService::resetForTests() {
    cidTimer_.stop();
    cidStep_ = 0;
    initialized_ = false;
    disabled_ = false;
    inBackground_ = false;
    clientId_.reset();
    currentPeerId_.reset();
    currentGroupId_.reset();
    badge_ = 0;
    cidAttempts_ = 0;
}

QCoro::Task<> PushService::onLoggedIn() {
    if (disabled_) {
        co_return;
    }
    if (!initialized_) {
        co_await init();
    }
    co_await _uploadCid();
    _startCidRetry();
}

QCoro::Task<> PushService::init() {
    if (initialized_) {
        co_return;
    }
    initialized_ = true;

    // Only an explicit false switches message notifications off; a failed
    // request or an odd value leaves them on.
    try {
        const QJsonObject settings = co_await SettingService::get();
        const QJsonValue notify = settings.value(QLatin1String("notify_message"));
        if (notify.isBool() && !notify.toBool()) {
            disabled_ = true;
            qInfo().noquote() << "[push] disabled by user preference";
            co_return;
        }
    } catch (const std::exception &) {
    }
    // No local-notification service, channels or push SDK exist on the desktop.
}

void PushService::_startCidRetry() {
    cidStep_ = 0;
    cidTimer_.start(timings().cidRetryWaits[0]);
}

void PushService::_cidRetryStep() {
    ++cidAttempts_;
    const auto id = _sdkClientId();
    if (id && !id->isEmpty() && id != clientId_) {
        clientId_ = id;
        startDetached(_uploadCid(), "[push] ");
        Q_EMIT cidRetryFinished();
        return;
    }
    // An equal id or none: wait for the next attempt, counted from now.
    ++cidStep_;
    if (cidStep_ < int(timings().cidRetryWaits.size())) {
        cidTimer_.start(timings().cidRetryWaits[size_t(cidStep_)]);
    } else {
        Q_EMIT cidRetryFinished();
    }
}

QCoro::Task<> PushService::_uploadCid() {
    if (!clientId_ || clientId_->isEmpty() || !TokenStore::signedIn()) {
        co_return;
    }
    const QString id = *clientId_;
    try {
        QString path = QStringLiteral("/user/push-token");
        QJsonValue body(
            QJsonObject{{QStringLiteral("cid"), id}, {QStringLiteral("platform"), "android"}});
        co_await ApiClient::instance().put(std::move(path), std::move(body));
        qInfo().noquote() << "[push] uploaded CID: " + id;
    } catch (const std::exception &e) {
        qInfo().noquote() << "[push] upload CID failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> PushService::onLogout() {
    cidTimer_.stop();
    if (clientId_ && !clientId_->isEmpty() && TokenStore::signedIn()) {
        try {
            QString path = QStringLiteral("/user/push-token");
            QVariantMap query{{QStringLiteral("cid"), *clientId_}};
            co_await ApiClient::instance().del(std::move(path), std::move(query));
        } catch (const std::exception &) {
        }
    }
    currentPeerId_.reset();
    currentGroupId_.reset();
    clearLocalNotifications();
    // The id stays for the next sign-in.
}

void PushService::setCurrentChat(std::optional<QString> groupId, std::optional<QString> peerId) {
    currentGroupId_ = std::move(groupId);
    currentPeerId_ = std::move(peerId);
}

void PushService::clearLocalNotifications() {
    badge_ = 0;  // no local notifications exist on the desktop
}

void PushService::dismissCallNotification() {}

void PushService::setIosBadge(int) {}

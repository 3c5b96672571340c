#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <array>
#include <chrono>
#include <optional>

// Waits of the client-id retry after a sign-in; tests shorten them.
struct PushTimings {
    // Each wait counts from the end of the previous attempt.
    std::array<std::chrono::milliseconds, 4> cidRetryWaits{
        std::chrono::milliseconds(3000), std::chrono::milliseconds(8000),
        std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
};

// Push registration of this device. Phones get their client id from a push
// SDK; the desktop has none, so the SDK never starts and never reports an id,
// nothing is shown and no tap is ever reported. What runs here is the
// settings check at the first sign-in, the client-id retry (which finds
// nothing) and the clean-up at sign-out.
class PushService : public QObject {
    Q_OBJECT
public:
    static PushService &instance();

    // After every sign-in and every start with saved credentials; may be
    // called more than once.
    QCoro::Task<> onLoggedIn();
    // Once per process, from onLoggedIn.
    QCoro::Task<> init();
    // First step of signing out; still needs the token.
    QCoro::Task<> onLogout();

    // The chat open on screen (the phone chat page sets it).
    void setCurrentChat(std::optional<QString> groupId = std::nullopt,
                        std::optional<QString> peerId = std::nullopt);
    void clearLocalNotifications();
    void dismissCallNotification();
    void setIosBadge(int unread);
    void setInBackground(bool background) { inBackground_ = background; }

    bool initialized() const { return initialized_; }
    bool disabled() const { return disabled_; }
    const std::optional<QString> &clientId() const { return clientId_; }
    const std::optional<QString> &currentPeerId() const { return currentPeerId_; }
    const std::optional<QString> &currentGroupId() const { return currentGroupId_; }
    int badge() const { return badge_; }
    bool inBackground() const { return inBackground_; }

    static PushTimings &timings();
    // Attempts of the client-id retry made since the process started.
    int cidRetryAttempts() const { return cidAttempts_; }
    // Back to a fresh process: not initialised, no id, no retry running.
    void resetForTests();
    // Stands in for the id an SDK would report (phones); the desktop has none.
    void setClientIdForTests(std::optional<QString> id) { clientId_ = std::move(id); }

Q_SIGNALS:
    // The payload of a tapped notification; never emitted on the desktop.
    void tapped(const QVariantMap &payload);
    // One client-id retry ended (after its last attempt or once an id was found).
    void cidRetryFinished();

private:
    PushService();
    void _startCidRetry();
    void _cidRetryStep();
    QCoro::Task<> _uploadCid();
    // What the push SDK reports as this device's id; no SDK runs on the desktop.
    std::optional<QString> _sdkClientId() const { return std::nullopt; }

    bool initialized_ = false;
    bool disabled_ = false;
    bool inBackground_ = false;
    std::optional<QString> clientId_;
    std::optional<QString> currentPeerId_;
    std::optional<QString> currentGroupId_;
    int badge_ = 0;
    int cidAttempts_ = 0;
    // The retry is a timer rather than a sleeping task, so that a new sign-in
    // or a sign-out simply stops the previous one.
    QTimer cidTimer_;
    int cidStep_ = 0;
};

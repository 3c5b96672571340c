#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

struct ca_context;

// Draws the user's attention to new messages while the window is not in
// front: toasts through the desktop's notification service
// (org.freedesktop.Notifications over D-Bus), the notification sound
// (libcanberra) and the taskbar flash. Nothing here fails towards the caller.
//
// The widget side is wired in from outside (this library has no widgets):
// the taskbar flash and the fallbacks used when the desktop offers no
// notification service or no sound backend are hooks.
class DesktopNotify : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using ToastFallback =
        std::function<void(const QString &title, const QString &body, Action onClick)>;
    using Hook = std::function<void()>;

    struct Timings {
        // How long the notification service may take to answer a call.
        int callTimeoutMs = 5000;
    };
    // Toast actions still waiting for a click; the oldest go first beyond this.
    static constexpr std::size_t kMaxPendingToasts = 200;

    // Asks the notification service for its capabilities; `ready` once it
    // answered. On failure prints "[notify] setup failed: " and the reason,
    // and toasts go to the fallback hook for the rest of the process.
    static QCoro::Task<> init();
    static bool ready();

    // Shows a toast; a click on it (or on its "打开" button) runs `onClick`
    // once. Completes when the service has accepted the toast.
    static QCoro::Task<> show(QString body, Action onClick, QString title);
    // Plays the desktop's "new instant message" sound without waiting.
    static void beep();
    // Flashes this instance's taskbar entry until its window comes to the front.
    static void requestUserAttention();

    static void setToastFallback(ToastFallback fallback);
    static void setBeepFallback(Hook fallback);
    static void setAttentionHook(Hook hook);

    // Test hooks.
    static Timings &timings();
    // false: behave as if libcanberra had no usable backend.
    static void setSoundEnabledForTests(bool enabled);
    // Forgets the set-up, pending toasts and hooks.
    static void resetForTests();

private Q_SLOTS:
    void _onActionInvoked(uint id, const QString &actionKey);
    void _onNotificationClosed(uint id, uint reason);
    void _onActivationToken(uint id, const QString &token);

private:
    DesktopNotify() = default;
    static DesktopNotify &instance();
    QCoro::Task<> _init();
    QCoro::Task<> _show(QString body, Action onClick, QString title);
    void _beep();
    bool _connectSignals();
    void _disconnectSignals();

    enum class Setup { NotStarted, Pending, Ready, Failed };
    Setup setup_ = Setup::NotStarted;
    bool bodyMarkup_ = false;
    bool signalsConnected_ = false;
    std::map<uint, Action> pending_;
    std::map<uint, QString> activationTokens_;
    Timings timings_;
    ToastFallback toastFallback_;
    Hook beepFallback_;
    Hook attentionHook_;
    ca_context *sound_ = nullptr;
    bool soundBroken_ = false;
    bool soundEnabled_ = true;
};

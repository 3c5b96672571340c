#include "platform/desktop_notify.h"

#include "platform/app_id.h"

#include <canberra.h>
#include <qcoro/qcorosignal.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("汀语");
// Some servers only offer clickable buttons and ignore the implicit default
// action, so the toast carries both, and both open the conversation.
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenAction = QStringLiteral("open");
const QString kOpenLabel = QStringLiteral("打开");

QDBusMessage call(const QString &method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Servers that take markup read the body as a small XML subset; a message
// text like "a<b" must show as typed, not vanish or break the toast.
QString escapeMarkup(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

DesktopNotify &DesktopNotify::instance() {
    // Never destroyed: it must outlive every pending toast and D-Bus connection.
    static auto *self = new DesktopNotify;
    return *self;
}

QCoro::Task<> DesktopNotify::init() {
    return instance()._init();
}

bool DesktopNotify::ready() {
    return instance().setup_ == Setup::Ready;
}

QCoro::Task<> DesktopNotify::show(QString body, Action onClick, QString title) {
    return instance()._show(std::move(body), std::move(onClick), std::move(title));
}

void DesktopNotify::beep() {
    instance()._beep();
}

void DesktopNotify::requestUserAttention() {
    if (const Hook &hook = instance().attentionHook_) {
        hook();
    }
}

void DesktopNotify::setToastFallback(ToastFallback fallback) {
    instance().toastFallback_ = std::move(fallback);
}

void DesktopNotify::setBeepFallback(Hook fallback) {
    instance().beepFallback_ = std::move(fallback);
}

void DesktopNotify::setAttentionHook(Hook hook) {
    instance().attentionHook_ = std::move(hook);
}

DesktopNotify::Timings &DesktopNotify::timings() {
    return instance().timings_;
}

void DesktopNotify::setSoundEnabledForTests(bool enabled) {
    instance().soundEnabled_ = enabled;
}

void DesktopNotify::resetForTests() {
    DesktopNotify &self = instance();
    self._disconnectSignals();
    self.setup_ = Setup::NotStarted;
    self.bodyMarkup_ = false;
    self.pending_.clear();
    self.activationTokens_.clear();
    self.timings_ = Timings{};
    self.toastFallback_ = nullptr;
    self.beepFallback_ = nullptr;
    self.attentionHook_ = nullptr;
    self.soundEnabled_ = true;
}

QCoro::Task<> DesktopNotify::_init() {
    if (setup_ == Setup::Pending || setup_ == Setup::Ready) {
        co_return;
    }
    setup_ = Setup::Pending;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString failure;
    if (!bus.isConnected()) {
        failure = bus.lastError().isValid() ? bus.lastError().message()
                                            : QStringLiteral("no session bus");
    } else {
        QDBusPendingCallWatcher watcher(
            bus.asyncCall(call(QStringLiteral("GetCapabilities")), timings_.callTimeoutMs));
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        QDBusPendingReply<QStringList> reply = watcher;
        if (reply.isError()) {
            failure = reply.error().message();
        } else if (!_connectSignals()) {
            failure = bus.lastError().message();
        } else {
            bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        }
    }
    if (!failure.isEmpty()) {
        setup_ = Setup::Failed;
        qInfo().noquote().nospace() << "[notify] setup failed: " << failure;
        co_return;
    }
    setup_ = Setup::Ready;
}

QCoro::Task<> DesktopNotify::_show(QString body, Action onClick, QString title) {
    if (setup_ != Setup::Ready) {
        // Without the service the tray balloon is the next best thing; before
        // the set-up has answered there is nothing to show yet.
        if (setup_ == Setup::Failed && toastFallback_) {
            toastFallback_(title, body, std::move(onClick));
        }
        co_return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppId::desktopId());
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    const QStringList actions{kDefaultAction, kOpenLabel, kOpenAction, kOpenLabel};
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << kAppName << uint(0) << AppId::desktopId() << title
            << (bodyMarkup_ ? escapeMarkup(body) : body) << actions << hints << int(-1);

    QDBusPendingCallWatcher watcher(
        QDBusConnection::sessionBus().asyncCall(message, timings_.callTimeoutMs));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<uint> reply = watcher;
    if (reply.isError()) {
        qInfo().noquote().nospace() << "[notify] show failed: " << reply.error().message();
        co_return;
    }
    if (setup_ != Setup::Ready) {
        co_return;  // reset while the toast was on its way
    }
    pending_[reply.value()] = std::move(onClick);
    while (pending_.size() > kMaxPendingToasts) {
        activationTokens_.erase(pending_.begin()->first);
        pending_.erase(pending_.begin());
    }
}

void DesktopNotify::_onActionInvoked(uint id, const QString &actionKey) {
    if (actionKey != kDefaultAction && actionKey != kOpenAction) {
        return;
    }
    const auto it = pending_.find(id);
    if (it == pending_.end()) {
        return;  // another application's toast, or one already handled
    }
    // Taken out before running: the action may show another toast, and a
    // second click on the same toast must not run it again.
    Action action = std::move(it->second);
    pending_.erase(it);
    // The desktop lets a window come to the front on Wayland only with the
    // token it handed out for this click; Qt reads it from the environment
    // when the action activates the window.
    if (const auto token = activationTokens_.find(id); token != activationTokens_.end()) {
        qputenv("XDG_ACTIVATION_TOKEN", token->second.toUtf8());
        activationTokens_.erase(token);
    }
    if (action) {
        action();
    }
}

void DesktopNotify::_onNotificationClosed(uint id, uint /*reason*/) {
    pending_.erase(id);
    activationTokens_.erase(id);
}

void DesktopNotify::_onActivationToken(uint id, const QString &token) {
    // Sent just before the click itself, for our toasts only.
    if (pending_.count(id) != 0 && !token.isEmpty()) {
        activationTokens_[id] = token;
    }
}

bool DesktopNotify::_connectSignals() {
    if (signalsConnected_) {
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    signalsConnected_ =
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(_onActionInvoked(uint, QString))) &&
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(_onNotificationClosed(uint, uint))) &&
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                    SLOT(_onActivationToken(uint, QString)));
    if (!signalsConnected_) {
        _disconnectSignals();
    }
    return signalsConnected_;
}

void DesktopNotify::_disconnectSignals() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                   SLOT(_onActionInvoked(uint, QString)));
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(_onNotificationClosed(uint, uint)));
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                   SLOT(_onActivationToken(uint, QString)));
    signalsConnected_ = false;
}

void DesktopNotify::_beep() {
    auto fallback = [this] {
        if (beepFallback_) {
            beepFallback_();
        }
    };
    if (!soundEnabled_ || soundBroken_) {
        fallback();
        return;
    }
    if (!sound_) {
        const QByteArray name = kAppName.toUtf8();
        const QByteArray id = AppId::desktopId().toUtf8();
        if (ca_context_create(&sound_) != CA_SUCCESS ||
            ca_context_change_props(sound_, CA_PROP_APPLICATION_NAME, name.constData(),
                                    CA_PROP_APPLICATION_ID, id.constData(),
                                    nullptr) != CA_SUCCESS ||
            ca_context_open(sound_) != CA_SUCCESS) {
            // No sound backend now means none for this process: do not pay
            // for a failing attempt on every message.
            if (sound_) {
                ca_context_destroy(sound_);
                sound_ = nullptr;
            }
            soundBroken_ = true;
            fallback();
            return;
        }
    }
    const int result = ca_context_play(sound_, 0, CA_PROP_EVENT_ID, "message-new-instant",
                                       CA_PROP_EVENT_DESCRIPTION, "新消息",
                                       CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
    // A sound theme without this event stays silent, like the system's own
    // "no default sound" rule; only a broken backend falls back to the bell.
    if (result != CA_SUCCESS && result != CA_ERROR_NOTFOUND && result != CA_ERROR_DISABLED) {
        fallback();
    }
}

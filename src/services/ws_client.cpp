#include "services/ws_client.h"

#include "platform/connectivity.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "services/trusted_ca.h"
#include "utils/async.h"

#include <qcoro/qcorosignal.h>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <exception>

namespace {

// Resolves once: true when the socket reached the awaited state, false on an
// error, a drop, its destruction or the timeout. The result is delivered from
// the event loop, never from inside the socket's own signal, so the awaiting
// code may close or delete the socket freely.
class SocketWait : public QObject {
    Q_OBJECT
public:
    enum class Until { open, closed };

    SocketWait(QWebSocket *socket, std::chrono::milliseconds timeout, Until until) {
        if (until == Until::open) {
            QObject::connect(socket, &QWebSocket::connected, this, [this] { finish(true); });
            QObject::connect(socket, &QWebSocket::disconnected, this, [this] { finish(false); });
            QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                             this, [this] { finish(false); });
            QObject::connect(socket, &QObject::destroyed, this, [this] { finish(false); });
        } else {
            QObject::connect(socket, &QWebSocket::disconnected, this, [this] { finish(true); });
            QObject::connect(socket, &QObject::destroyed, this, [this] { finish(true); });
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                finish(true);
            }
        }
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { finish(false); });
        timer_.start(timeout);
    }

    QCoro::Task<bool> result() {
        if (!delivered_) {
            co_await qCoro(this, &SocketWait::finished);
        }
        co_return ok_;
    }

Q_SIGNALS:
    void finished();

private:
    void finish(bool ok) {
        if (done_) {
            return;
        }
        done_ = true;
        ok_ = ok;
        timer_.stop();
        QMetaObject::invokeMethod(
            this,
            [this] {
                delivered_ = true;
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }

    QTimer timer_;
    bool done_ = false;
    bool delivered_ = false;
    bool ok_ = false;
};

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QUrl endpointFor(const QString &token) {
    // A JWT passes through unchanged; anything else cannot add query parameters.
    return QUrl(AppConfig::instance().wsUrl() + QStringLiteral("?token=") +
                QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

}  // namespace

WsClient &WsClient::instance() {
    static auto *client = new WsClient;  // lives until the process ends
    return *client;
}

void WsClient::prepare() {
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

WsClient::WsClient() {
    pingTimer_.setSingleShot(false);
    reconnectTimer_.setSingleShot(true);
    aliveTimer_.setSingleShot(true);
    QObject::connect(&pingTimer_, &QTimer::timeout, this, [this] {
        if (manualClose_) {
            return;
        }
        const qint64 now = nowMs();
        const qint64 silent = now - lastRxMs_;
        if (silent > timings_.liveness.count()) {
            qInfo() << "[ws] no frame for" << silent << "ms; reconnecting";
            _forceReconnect();
            return;
        }
        send(QStringLiteral("ping"), QJsonObject{{QStringLiteral("ts"), now}});
    });
    QObject::connect(&aliveTimer_, &QTimer::timeout, this, [this] {
        if (!manualClose_ && state_ == WsState::connected && rxSerial_ == probeSerial_) {
            qInfo() << "[ws] no answer to the probe; reconnecting";
            _forceReconnect();
        }
    });
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        if (!manualClose_) {
            openDetached();
        }
    });
}

void WsClient::resetForTests() {
    if (state_ != WsState::idle && state_ != WsState::disconnected) {
        return;
    }
    attempts_ = 0;
    wasOffline_ = false;
}

QCoro::Task<> WsClient::connect() {
    manualClose_ = false;
    if (!connectivitySubscribed_) {
        Connectivity &net = Connectivity::instance();
        connectivitySubscription_ = QObject::connect(&net, &Connectivity::reported, this,
                                                     &WsClient::_onConnectivityChanged);
        connectivitySubscribed_ = true;
        wasOffline_ = !net.hasNetwork();
    }
    if (state_ != WsState::connecting && state_ != WsState::connected) {
        co_await _open();
    }
}

QCoro::Task<> WsClient::disconnect() {
    manualClose_ = true;
    pingTimer_.stop();
    aliveTimer_.stop();
    reconnectTimer_.stop();
    if (connectivitySubscribed_) {
        QObject::disconnect(connectivitySubscription_);
        connectivitySubscribed_ = false;
    }
    cancelSubscription();
    pending_.clear();
    if (QPointer<QWebSocket> socket = channel_) {
        SocketWait closed(socket, timings_.closeWait, SocketWait::Until::closed);
        closeQuietly(socket);
        co_await closed.result();
        if (channel_ == socket) {
            channel_ = nullptr;
        }
    }
    qInfo() << "[ws] stopped";
    _setState(WsState::idle);
}

QCoro::Task<> WsClient::_open() {
    const std::optional<QString> token = TokenStore::token();
    if (!token || token->isEmpty()) {
        co_return;
    }
    // Only connect() clears this; a listener may have stopped the client
    // between a timer firing and this open.
    if (manualClose_ || opening_) {
        co_return;
    }
    opening_ = true;
    bool reopenAfter = false;

    pingTimer_.stop();
    aliveTimer_.stop();
    cancelSubscription();
    pending_.clear();
    if (channel_) {
        closeQuietly(channel_);
        channel_ = nullptr;
    }
    _setState(WsState::connecting);

    currentToken_ = *token;
    // Children of the client, so that a socket still closing at exit is not lost.
    QPointer<QWebSocket> socket =
        new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    channel_ = socket;
    socket->setSslConfiguration(TrustedCa::configuration());
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingBytes));
    qInfo() << "[ws] connecting; reconnection" << attempts_ << "since the last open";

    SocketWait ready(socket, timings_.openTimeout, SocketWait::Until::open);
    socket->open(endpointFor(*token));
    bool ok = co_await ready.result();

    const auto stale = [&] { return manualClose_ || channel_ != socket || !socket; };
    if (ok && !stale()) {
        // Subscribe first, then confirm: a drop between the upgrade and this
        // point would otherwise go unnoticed until the heartbeat.
        subscription_ << QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                                          &WsClient::_onText);
        subscription_ << QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                                          &WsClient::_onBinary);
        QWebSocket *raw = socket;
        subscription_ << QObject::connect(socket, &QWebSocket::disconnected, this,
                                          [this, raw] { _onClosed(raw); });
        subscription_ << QObject::connect(
            socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, raw] { _onClosed(raw); });
        ok = socket->state() == QAbstractSocket::ConnectedState;
    }

    if (stale()) {
        // Stopped or replaced while waiting: this socket is no longer wanted.
        // Deliberately no state change and nothing scheduled here, whether the
        // wait succeeded or not; disconnect() owns the final state.
        if (socket && channel_ == socket) {
            cancelSubscription();
            channel_ = nullptr;
        }
        closeQuietly(socket);
        reopenAfter = !manualClose_ && !channel_;
    } else if (!ok) {
        qInfo().noquote() << "[ws] open failed:" << scrub(socket->errorString());
        _setState(WsState::disconnected);
        _scheduleReconnect();
    } else {
        lastRxMs_ = nowMs();
        ++rxSerial_;
        attempts_ = 0;
        // An open started by connect() while a retry was pending: that retry
        // would only tear this good socket down again.
        reconnectTimer_.stop();
        ++connectSeq_;
        qInfo() << "[ws] connected, seq" << connectSeq_;
        const QStringList queued = std::exchange(pending_, {});
        for (const QString &frame : queued) {
            socket->sendTextMessage(frame);
        }
        // The heartbeat starts before listeners hear of it, so that one
        // stopping the client from its listener is not undone afterwards.
        _startPing();
        _setState(WsState::connected);
    }

    opening_ = false;
    if (reopenAfter) {
        QTimer::singleShot(0, this, [this] {
            if (!manualClose_) {
                openDetached();
            }
        });
    }
}

void WsClient::openDetached() {
    startDetached(_open(), "[ws] ");
}

void WsClient::send(const QString &type, const QJsonObject &data) {
    if (!channel_) {
        return;
    }
    const QString text = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("data"), data}})
            .toJson(QJsonDocument::Compact));
    if (opening_) {
        pending_.append(text);
        return;
    }
    channel_->sendTextMessage(text);  // a closing socket just drops it
}

void WsClient::checkAlive() {
    if (manualClose_) {
        return;
    }
    if (state_ == WsState::connected) {
        probeSerial_ = rxSerial_;
        send(QStringLiteral("ping"), QJsonObject{{QStringLiteral("ts"), nowMs()}});
        aliveTimer_.start(timings_.aliveProbe);
        return;
    }
    if (state_ == WsState::connecting) {
        return;
    }
    reconnectTimer_.stop();
    attempts_ = 0;
    openDetached();
}

WsClient::HandlerId WsClient::addHandler(QObject *owner, Handler fn) {
    auto entry = std::make_shared<HandlerEntry>();
    entry->id = nextHandlerId_++;
    entry->owned = owner != nullptr;
    entry->owner = owner;
    entry->fn = std::move(fn);
    if (owner) {
        const HandlerId id = entry->id;
        entry->ownerWatch =
            QObject::connect(owner, &QObject::destroyed, this, [this, id] { removeHandler(id); });
    }
    handlers_.append(std::move(entry));
    return handlers_.last()->id;
}

void WsClient::removeHandler(HandlerId id) {
    const auto it = std::find_if(handlers_.cbegin(), handlers_.cend(),
                                 [id](const auto &h) { return h->id == id; });
    if (it == handlers_.cend()) {
        return;
    }
    QObject::disconnect((*it)->ownerWatch);
    handlers_.erase(it);
}

void WsClient::noteRx() {
    lastRxMs_ = nowMs();
    ++rxSerial_;
}

void WsClient::_onText(const QString &text) {
    noteRx();
    _onMsg(text.toUtf8());
}

void WsClient::_onBinary(const QByteArray &bytes) {
    noteRx();
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError()) {
        return;
    }
    _onMsg(text.toUtf8());
}

void WsClient::_onMsg(const QByteArray &utf8) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return;
    }
    const QJsonObject frame = doc.object();
    const QJsonValue type = frame.value(QLatin1String("type"));
    if (!type.isString()) {
        return;
    }
    const QJsonValue data = frame.value(QLatin1String("data"));
    dispatch(type.toString(), data.isObject() ? data.toObject() : QJsonObject());
}

void WsClient::dispatch(const QString &type, const QJsonObject &data) {
    // A cheap shared copy: handlers may add or remove handlers while being
    // called; that takes effect from the next frame.
    const auto handlers = handlers_;
    for (const auto &h : handlers) {
        if (h->owned && !h->owner) {
            continue;  // its owner went away during this dispatch
        }
        try {
            h->fn(type, data);
        } catch (const std::exception &e) {
            qInfo() << "[ws] handler for" << type << "failed:" << e.what();
        } catch (...) {
            qInfo() << "[ws] handler for" << type << "failed";
        }
    }
}

void WsClient::_onClosed(QWebSocket *socket) {
    if (socket != channel_) {
        return;  // a late close of a socket already replaced
    }
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        qInfo() << "[ws] dropped a frame over" << kMaxIncomingBytes << "bytes; reconnecting";
    } else {
        qInfo().noquote() << "[ws] closed, code" << int(socket->closeCode())
                          << scrub(socket->closeReason());
    }
    _setState(WsState::disconnected);
    _scheduleReconnect();
}

void WsClient::_scheduleReconnect() {
    pingTimer_.stop();
    aliveTimer_.stop();
    cancelSubscription();
    pending_.clear();
    if (channel_) {
        closeQuietly(channel_);
        channel_ = nullptr;
    }
    if (manualClose_) {
        return;
    }
    attempts_ = std::clamp(attempts_ + 1, 1, timings_.maxAttempts);
    const qint64 first = timings_.backoffFirst.count();
    const qint64 longest = timings_.backoffMax.count();
    const qint64 delay = std::clamp(first << std::min(attempts_ - 1, 30), first, longest);
    qInfo() << "[ws] reconnecting in" << delay << "ms";
    reconnectTimer_.start(std::chrono::milliseconds(delay));
}

void WsClient::_startPing() {
    pingTimer_.start(timings_.heartbeat);
}

void WsClient::_forceReconnect() {
    if (manualClose_) {
        return;
    }
    _setState(WsState::disconnected);
    reconnectTimer_.stop();
    attempts_ = 0;
    openDetached();
}

void WsClient::_onConnectivityChanged(bool hasNetwork) {
    if (hasNetwork && wasOffline_ && !manualClose_) {
        reconnectTimer_.stop();
        attempts_ = 0;
        if (state_ == WsState::disconnected || state_ == WsState::idle) {
            qInfo() << "[ws] network is back; reconnecting now";
            openDetached();
        }
    }
    wasOffline_ = !hasNetwork;
}

void WsClient::_setState(WsState s) {
    state_ = s;
    Q_EMIT stateChanged(s);
}

void WsClient::cancelSubscription() {
    for (const auto &c : std::as_const(subscription_)) {
        QObject::disconnect(c);
    }
    subscription_.clear();
}

void WsClient::closeQuietly(QWebSocket *socket) {
    if (!socket) {
        return;
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        // Give the close handshake a moment, then let go either way.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(timings_.closeWait, socket, &QObject::deleteLater);
    } else {
        socket->abort();  // no handshake to finish before the upgrade
        socket->deleteLater();
    }
}

QString WsClient::scrub(QString text) const {
    if (!currentToken_.isEmpty()) {
        text.replace(currentToken_, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(currentToken_)),
                     QStringLiteral("***"));
    }
    return text;
}

#include "ws_client.moc"

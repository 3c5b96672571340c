#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QWebSocket;

enum class WsState {
    idle,          // never connected, or stopped by disconnect()
    connecting,    // an open is under way
    connected,     // the socket is ready and frames are flowing
    disconnected,  // lost or failed; a reconnection is pending or the token is missing
};

// Every interval of the realtime channel. Production uses these values; tests
// shorten them through WsClient::setTimingsForTests.
struct WsTimings {
    std::chrono::milliseconds heartbeat{15000};    // "ping" period
    std::chrono::milliseconds openTimeout{15000};  // wait for the upgrade to finish
    std::chrono::milliseconds liveness{35000};     // silence after which the socket is dead
    std::chrono::milliseconds aliveProbe{4000};    // checkAlive's wait for any frame
    std::chrono::milliseconds backoffFirst{2000};  // first reconnection delay, doubled each time
    std::chrono::milliseconds backoffMax{30000};   // longest reconnection delay
    int maxAttempts = 8;                           // the attempt counter stops growing here
    std::chrono::milliseconds closeWait{2000};     // how long disconnect() waits for a clean close
};

// The one WebSocket to the server, open while a user is signed in: token in the
// query, heartbeat, dead-connection detection, exponential back-off, an
// immediate reopen when the network comes back, and every incoming frame
// handed to all registered handlers in registration order.
class WsClient : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &type, const QJsonObject &data)>;
    using HandlerId = quint64;  // 0 is never a valid handle

    // The largest frame and message taken from the server. The biggest the
    // protocol carries (a 5,000-character text with its quote, meta and
    // escaping, or a call offer) stays well under 100 KiB; anything larger is
    // dropped with the connection, which then reopens as after any drop.
    static constexpr qint64 kMaxIncomingBytes = 1LL << 20;

    static WsClient &instance();
    // Makes the network library's TLS set-up on a worker thread: every socket
    // needs it (even an unencrypted one), and it takes a while. Called when a
    // connection is about to be opened, so that it is ready by then.
    static void prepare();

    // Opens the channel unless it is already open or opening; completes when
    // that open has finished. Does nothing without a token.
    QCoro::Task<> connect();
    // Stops everything until the next connect(); ends in `idle`.
    QCoro::Task<> disconnect();
    // Fire and forget: {"type", "data"} as JSON text. Dropped when there is no
    // socket; queued while the socket is still opening.
    void send(const QString &type, const QJsonObject &data = {});
    // Probes the connection now (the application came back to the foreground).
    void checkAlive();

    // `fn` receives every frame from the next one on, until removeHandler(id)
    // or until `owner` (if given) is destroyed.
    HandlerId addHandler(QObject *owner, Handler fn);
    void removeHandler(HandlerId id);

    WsState state() const { return state_; }
    // Successful opens since the process started; a screen compares it with
    // the value it saw when it opened to tell that it may have missed events.
    int connectSeq() const { return connectSeq_; }

    // Test hooks.
    void setTimingsForTests(const WsTimings &t) { timings_ = t; }
    const WsTimings &timings() const { return timings_; }
    // Back to the attempt counter and network memory of a fresh process (only while idle).
    void resetForTests();
    int attempts() const { return attempts_; }
    bool isOpening() const { return opening_; }
    bool reconnectPending() const { return reconnectTimer_.isActive(); }
    // Feeds one text frame as if it had arrived on the socket.
    void injectFrameForTests(const QString &text) { _onText(text); }

Q_SIGNALS:
    // Every state set, also when it equals the previous one; no replay.
    void stateChanged(WsState state);

private:
    struct HandlerEntry {
        HandlerId id = 0;
        bool owned = false;
        QPointer<QObject> owner;
        Handler fn;
        QMetaObject::Connection ownerWatch;
    };

    WsClient();

    QCoro::Task<> _open();
    void _onText(const QString &text);
    void _onBinary(const QByteArray &bytes);
    void _onMsg(const QByteArray &utf8);
    void _onClosed(QWebSocket *socket);
    void _scheduleReconnect();
    void _startPing();
    void _forceReconnect();
    void _onConnectivityChanged(bool hasNetwork);
    void _setState(WsState s);

    void noteRx();
    void dispatch(const QString &type, const QJsonObject &data);
    void cancelSubscription();
    // Closes with code 1000 (or aborts an unfinished upgrade); never reports a failure.
    void closeQuietly(QWebSocket *socket);
    void openDetached();
    QString scrub(QString text) const;

    QPointer<QWebSocket> channel_;
    QList<QMetaObject::Connection> subscription_;
    QMetaObject::Connection connectivitySubscription_;
    bool connectivitySubscribed_ = false;
    QTimer pingTimer_;
    QTimer reconnectTimer_;
    QTimer aliveTimer_;
    bool manualClose_ = true;
    int attempts_ = 0;
    bool wasOffline_ = false;
    bool opening_ = false;
    qint64 lastRxMs_ = 0;   // epoch ms; wall time, so a machine that slept sees the silence
    quint64 rxSerial_ = 0;  // bumped with lastRxMs_: tells "a frame since the probe" exactly
    quint64 probeSerial_ = 0;
    int connectSeq_ = 0;
    WsState state_ = WsState::idle;
    QList<std::shared_ptr<const HandlerEntry>> handlers_;
    HandlerId nextHandlerId_ = 1;
    QStringList pending_;   // frames sent while the socket was still opening
    QString currentToken_;  // only to keep it out of log lines
    WsTimings timings_;
};

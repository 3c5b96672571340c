#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/webrtc_engine.h"
#include "services/ws_client.h"

class CallTonePlayer;

enum class CallState { idle, outgoingRinging, incomingRinging, connecting, connected, ended };

enum class CallEndReason { hangup, rejected, missed, error };

// Why a call ended as an error; the call screen tells the user.
enum class CallFailure {
    noNetwork,         // not one local address to connect from
    connectTimeout,    // accepted, but the media did not connect in time
    connectionFailed,  // the connection failed before it ever carried audio
    connectionLost,    // it failed, or the peer's audio stopped, during the call
    microphone,        // the microphone could not be opened
    audioDevice,       // the audio chain broke while running
};

// Every interval of a call. Production uses these values; tests shorten them.
struct CallTimings {
    std::chrono::milliseconds ringTimeout{30000};  // unanswered invitation
    std::chrono::milliseconds failureGrace{5000};  // a failed connection may still recover
    std::chrono::milliseconds endedHold{200};      // `ended` before `idle`
    std::chrono::milliseconds durationTick{1000};  // the duration counter
    // From `connecting` to `connected` at most: ICE that never succeeds (a
    // peer behind a blocking firewall, an offer that never comes) ends here.
    std::chrono::milliseconds connectTimeout{20000};
};

// The one voice call of the process: signalling over the WebSocket, the
// audio-only peer connection, the ring tone, the duration, and the call
// record the caller leaves in the chat. Screens read its fields and rebuild on
// changed().
class CallService : public QObject {
    Q_OBJECT
public:
    // Where the service sends its frames and posts its record; the defaults
    // are the WebSocket client and MessageService. Tests script them.
    struct Hooks {
        std::function<void(const QString &type, const QJsonObject &data)> send;
        std::function<QCoro::Task<>(QString content, QString peerId)> postRecord;
        // The handler is added to WsClient for the life of the service.
        bool listenToWsClient = true;
    };

    static CallService &instance();
    // A separate service (tests, benchmarks); instance() is the program's.
    explicit CallService(Hooks hooks, QObject *parent = nullptr);
    ~CallService() override;

    CallState state() const { return state_; }
    const std::optional<QString> &peerId() const { return peerId_; }
    const std::optional<QString> &peerName() const { return peerName_; }
    const std::optional<QString> &peerAvatar() const { return peerAvatar_; }
    bool isCaller() const { return isCaller_; }
    bool muted() const { return muted_; }
    bool speakerOn() const { return speakerOn_; }
    int durationSecs() const { return durationSecs_; }
    const std::optional<CallEndReason> &lastEndReason() const { return lastEndReason_; }
    int lastDurationSecs() const { return lastDurationSecs_; }
    // Why the most recent call ended as an error; kept with lastEndReason.
    const std::optional<CallFailure> &lastFailure() const { return lastFailure_; }
    // The user's words for a failure ("无法连接：没有可用的网络" …).
    static QString failureText(CallFailure failure);
    QString durationLabel() const { return _fmtDuration(durationSecs_); }

    // true when the call was placed; false while another call is under way or
    // without the microphone permission.
    QCoro::Task<bool> startOutgoing(QString peerId, QString peerName);
    QCoro::Task<> acceptIncoming();
    void reject();
    void hangup();
    QCoro::Task<> toggleMute();
    QCoro::Task<> toggleSpeaker();
    void consumeLastEnd();
    // A tapped incoming-call notification (phones): rings as an invitation would.
    void handleIncomingCallPush(const QString &callerId, const QString &callerName);

    // The WebSocket handler; every type but the eight call types is ignored.
    void _onSignal(const QString &type, const QJsonObject &data);
    // The connection's state, as the engine reports it (tests feed it too).
    void _onConnectionState(const QString &state);

    static QString _fmtDuration(int seconds);
    static QString recordText(CallEndReason reason, int durationSecs);

    // What a call's engine is built with: the configured ICE servers,
    // TOVI_ICE_ADDRESS (when set) as the only local address, and the
    // microphone of the audio setting.
    static WebRtcEngine::Options engineOptions();
    // Replaces the network side of engineOptions(); the microphone still
    // follows the audio setting. std::nullopt goes back to the configuration.
    static void setEngineOptionsForTests(std::optional<WebRtcEngine::Options> options);

    // Test hooks.
    void setTimingsForTests(const CallTimings &t) { timings_ = t; }
    const CallTimings &timings() const { return timings_; }
    WebRtcEngine *peerConnectionForTests() const { return pc_; }
    bool hasLocalStream() const { return localStream_; }
    int pendingCandidateCount() const { return int(pendingCandidates_.size()); }
    CallTonePlayer *tonePlayer() const { return tonePlayer_; }

Q_SIGNALS:
    void changed();
    // A remote candidate handed to the connection, in the order applied.
    void remoteCandidateApplied(const WebRtcIceCandidate &candidate, bool ok);

private:
    CallService();

    void _setState(CallState next);
    QCoro::Task<bool> _ensureMicPermission();
    bool _ensurePeerConnection();
    void _startRingTimer();
    void _onInvite(const QJsonObject &data);
    QCoro::Task<> _onAccept();
    QCoro::Task<> _onOffer(QJsonObject data);
    QCoro::Task<> _onAnswer(QJsonObject data);
    void _onIceCandidate(const QJsonObject &data);
    void _drainPendingCandidates();
    void _onLocalCandidate(const WebRtcIceCandidate &candidate);
    void _onConnected();
    // The connection could not be built or broke: the peer is told, the call ends.
    void _abort(CallFailure failure, const QString &why);
    void _end(CallEndReason reason, std::optional<CallFailure> failure = std::nullopt);
    void _enterConnecting();
    void _resetToIdle();
    bool _isFromCurrentPeer(const QJsonObject &data) const;
    void _send(const QString &type, QJsonObject data);
    void _logSystemMessage(QString peerId, CallEndReason reason, int durationSecs);

    Hooks hooks_;
    CallTimings timings_;
    QMetaObject::Connection wsLink_;

    CallState state_ = CallState::idle;
    std::optional<QString> peerId_;
    std::optional<QString> peerName_;
    std::optional<QString> peerAvatar_;
    bool isCaller_ = false;
    bool muted_ = false;
    bool speakerOn_ = false;
    std::optional<QDateTime> connectedAt_;
    int durationSecs_ = 0;
    std::optional<CallEndReason> lastEndReason_;
    int lastDurationSecs_ = 0;
    std::optional<CallFailure> lastFailure_;

    QPointer<WebRtcEngine> pc_;
    bool localStream_ = false;
    QList<WebRtcIceCandidate> pendingCandidates_;
    bool remoteDescriptionSet_ = false;

    QTimer ringTimer_;
    QTimer durationTimer_;
    QTimer failureTimer_;
    QTimer connectTimer_;
    CallTonePlayer *tonePlayer_ = nullptr;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>

#include "platform/ice_server.h"

struct WebRtcSessionDescription {
    QString type;  // "offer" or "answer"
    QString sdp;
};

struct WebRtcIceCandidate {
    QString candidate;
    QString sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct WebRtcStats {
    quint64 rtpBytesSent = 0;
    quint64 rtpBytesReceived = 0;
    quint64 rtpPacketsReceived = 0;
};

namespace webrtc_detail {
struct Bridge;
struct Op;
}  // namespace webrtc_detail

// One audio-only WebRTC call on GStreamer's webrtcbin: the microphone chain,
// the peer connection, and the remote audio played by itself. It lives on the
// Qt thread; everything GStreamer reports from its own threads is posted back
// here, so signals and awaited results always arrive on the Qt thread.
class WebRtcEngine : public QObject {
    Q_OBJECT
public:
    enum class IceTransportPolicy { All, Relay };
    // TestTone: a synthetic tone instead of a capture device.
    enum class Microphone { Device, TestTone };

    struct Options {
        QList<IceServer> iceServers;
        IceTransportPolicy transportPolicy = IceTransportPolicy::All;
        // When set, ICE gathers on this one address only and announces nothing
        // else (tests pin calls to "127.0.0.1").
        QString localAddress;
        // The Opus payload type our own offers use; an answer follows the offer's.
        int opusPayloadType = 96;
        // What createPeerConnection opens when no microphone is open yet.
        Microphone microphone = Microphone::Device;
    };

    struct Timing {
        // A peer that vanishes without hanging up leaves ICE "connected"; no RTP
        // for this long while connected reports the media as stalled.
        static inline int noMediaTimeoutMs = 15000;
        static inline int watchdogTickMs = 1000;
        // Gathering that has found no local address after this long will find
        // none: host candidates appear within milliseconds of the start.
        static inline int firstCandidateMs = 3000;
        // The end of gathering can overtake its last candidate (a relay one,
        // announced from the element's own thread): so long it is waited for.
        static inline int lastCandidateGraceMs = 1000;
    };

    // Loads GStreamer once; false (with the reason) when the stack is unusable.
    static bool initialise(QString *error = nullptr);

    explicit WebRtcEngine(QObject *parent = nullptr);
    ~WebRtcEngine() override;

    // Opens the capture chain. False with the reason when no microphone can be
    // opened.
    bool openMicrophone(Microphone source, QString *error = nullptr);
    bool hasMicrophone() const;
    // Builds the peer connection around the open microphone (opening
    // options.microphone first when none is) and starts it.
    bool createPeerConnection(const Options &options, QString *error = nullptr);
    bool hasPeerConnection() const;

    // Each result arrives on the Qt thread; an empty optional or false means
    // the step failed (the reason is logged) or the connection was closed.
    QCoro::Task<std::optional<WebRtcSessionDescription>> createOffer();
    QCoro::Task<std::optional<WebRtcSessionDescription>> createAnswer();
    QCoro::Task<bool> setLocalDescription(WebRtcSessionDescription description);
    QCoro::Task<bool> setRemoteDescription(WebRtcSessionDescription description);
    // False when the candidate cannot be placed (no m-line index and a mid that
    // the remote description does not name) or there is no connection.
    bool addIceCandidate(const WebRtcIceCandidate &candidate);

    // Track enabling: a disabled microphone sends silence (never stalls RTP).
    void setMicrophoneEnabled(bool enabled);
    bool microphoneEnabled() const { return micEnabled_; }
    // Loudspeaker routing. Desktop audio has a single output, so this is a
    // recorded preference that a phone build would apply to its route.
    void setSpeakerOn(bool on);
    bool speakerOn() const { return speakerOn_; }

    QString connectionState() const { return connectionState_; }
    WebRtcStats stats() const;
    // RMS of the decoded remote audio over the latest buffer, in dBFS
    // (kSilenceDb when nothing has been received).
    double receivedLevelDb() const;
    static constexpr double kSilenceDb = -200.0;

    // Stops media and releases the connection; safe to call more than once.
    void close();

Q_SIGNALS:
    void localCandidate(const WebRtcIceCandidate &candidate);
    // "new", "connecting", "connected", "disconnected", "failed" or "closed".
    void connectionStateChanged(const QString &state);
    void mediaStalled();
    // A failure while media runs, e.g. a capture device that opened but
    // cannot deliver audio.
    void pipelineError(const QString &message);
    // Gathering found not one local address to offer (no network interface
    // up, or none matching Options::localAddress): the call cannot connect.
    // Reported once per connection, Timing::lastCandidateGraceMs after the end
    // of gathering or after Timing::firstCandidateMs without a candidate.
    void noUsableNetwork();

private:
    friend struct webrtc_detail::Bridge;
    struct Awaiter;

    std::shared_ptr<webrtc_detail::Op> newOp();
    QCoro::Task<std::optional<WebRtcSessionDescription>> create(bool offer);
    QCoro::Task<bool> setDescription(bool local, WebRtcSessionDescription description);
    void applyOpusPayloadType(int pt);
    bool linkInput();
    QCoro::Task<bool> prepareInput();
    bool inputHasCaps() const;
    void onLocalCandidate(unsigned mlineIndex, const QString &candidate);
    void onConnectionState(const QString &state);
    void onGathering(bool done);
    void reportNoNetwork();
    void onWatchdogTick();
    void failPendingOps();
    void teardown();

    std::shared_ptr<webrtc_detail::Bridge> bridge_;
    void *pipeline_ = nullptr;  // GstElement*, kept opaque so GStreamer stays out of headers
    void *webrtc_ = nullptr;
    void *micVolume_ = nullptr;
    void *payloader_ = nullptr;
    void *rtpCaps_ = nullptr;
    QList<void *> micChain_;
    bool inputLinked_ = false;
    QString inputPad_;
    QList<unsigned long> handlerIds_;
    QList<std::weak_ptr<webrtc_detail::Op>> pendingOps_;
    QStringList localMids_;
    QStringList remoteMids_;
    QString localAddress_;
    QString connectionState_ = QStringLiteral("new");
    bool micEnabled_ = true;
    bool speakerOn_ = false;
    QTimer watchdog_;
    QTimer gatherWatch_;
    quint64 watchdogBytes_ = 0;
    qint64 lastRtpAtMs_ = 0;
    bool stallReported_ = false;
    int announcedCandidates_ = 0;
    bool noNetworkReported_ = false;
};

#include "services/call_service.h"

#include <QDebug>
#include <QJsonValue>

#include "services/app_config.h"
#include "services/call_tone_player.h"
#include "services/message_service.h"
#include "services/permission_helper.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_events.h"
#include "utils/async.h"
#include "utils/json_read.h"

namespace {

const char *const kTag = "[call]";

bool isRinging(CallState s) {
    return s == CallState::outgoingRinging || s == CallState::incomingRinging;
}

bool isLive(CallState s) {
    return s == CallState::connecting || s == CallState::connected;
}

QString text(const QJsonObject &o, const char *key) {
    return json::text(o.value(QLatin1String(key)));
}

QCoro::Task<> postWithMessageService(QString content, QString peerId) {
    std::optional<QString> body = std::move(content);
    QString kind = QStringLiteral("system");
    SendOptions options;
    const QJsonObject created = co_await MessageService::send(
        std::move(body), std::move(kind), std::move(peerId), std::move(options));
    Q_UNUSED(created);
}

CallService::Hooks withDefaults(CallService::Hooks hooks) {
    if (!hooks.send) {
        hooks.send = [](const QString &type, const QJsonObject &data) {
            WsClient::instance().send(type, data);
        };
    }
    if (!hooks.postRecord) {
        hooks.postRecord = &postWithMessageService;
    }
    return hooks;
}

}  // namespace

CallService &CallService::instance() {
    static auto *service = new CallService;  // lives until the process ends
    return *service;
}

CallService::CallService() : CallService(Hooks{}) {}

CallService::CallService(Hooks hooks, QObject *parent)
    : QObject(parent), hooks_(withDefaults(std::move(hooks))) {
    tonePlayer_ = new CallTonePlayer(this);
    ringTimer_.setSingleShot(true);
    failureTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    durationTimer_.setSingleShot(false);
    connect(&ringTimer_, &QTimer::timeout, this, [this] {
        if (state_ == CallState::outgoingRinging) {
            _send(QStringLiteral("call_cancel"), {});
            _end(CallEndReason::missed);
        } else if (state_ == CallState::incomingRinging) {
            _end(CallEndReason::missed);
        }
    });
    connect(&failureTimer_, &QTimer::timeout, this, [this] {
        if (isLive(state_)) {
            qInfo().noquote() << kTag << "connection did not recover";
            _end(CallEndReason::error,
                 connectedAt_ ? CallFailure::connectionLost : CallFailure::connectionFailed);
        }
    });
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (state_ == CallState::connecting) {
            _abort(CallFailure::connectTimeout, QStringLiteral("no connection in time"));
        }
    });
    connect(&durationTimer_, &QTimer::timeout, this, [this] {
        ++durationSecs_;
        Q_EMIT changed();
    });
    if (hooks_.listenToWsClient) {
        WsEvents &events = WsEvents::instance();
        events.bind();
        wsLink_ = connect(&events, &WsEvents::callSignal, this,
                          [this](const ws::CallSignal &e) { _onSignal(e.type, e.data); });
    }
}

CallService::~CallService() {
    disconnect(wsLink_);
    if (pc_) {
        pc_->disconnect(this);
        delete pc_.data();
    }
}

QString CallService::failureText(CallFailure failure) {
    switch (failure) {
        case CallFailure::noNetwork:
            return QStringLiteral("无法连接：没有可用的网络");
        case CallFailure::connectTimeout:
            return QStringLiteral("连接超时，请检查网络后重试");
        case CallFailure::connectionFailed:
            return QStringLiteral("无法建立连接，请检查网络后重试");
        case CallFailure::connectionLost:
            return QStringLiteral("网络连接已断开");
        case CallFailure::microphone:
            return QStringLiteral("无法访问麦克风");
        case CallFailure::audioDevice:
            return QStringLiteral("音频设备出错");
    }
    return {};
}

QString CallService::_fmtDuration(int seconds) {
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString CallService::recordText(CallEndReason reason, int durationSecs) {
    switch (reason) {
        case CallEndReason::hangup:
            return durationSecs >= 1
                       ? QStringLiteral("[语音通话] 时长 ") + _fmtDuration(durationSecs)
                       : QStringLiteral("[语音通话] 已取消");
        case CallEndReason::rejected:
            return QStringLiteral("[语音通话] 对方已拒绝");
        case CallEndReason::missed:
            return QStringLiteral("[语音通话] 未接听");
        case CallEndReason::error:
            return QStringLiteral("[语音通话] 通话异常");
    }
    return {};
}

void CallService::_setState(CallState next) {
    const bool wasRinging = isRinging(state_);
    const bool willRing = isRinging(next);
    if (willRing && !wasRinging) {
        tonePlayer_->start();
    } else if (wasRinging && !willRing) {
        tonePlayer_->stop();
    }
    state_ = next;
    Q_EMIT changed();
}

void CallService::_send(const QString &type, QJsonObject data) {
    if (!data.contains(QLatin1String("to"))) {
        data.insert(QStringLiteral("to"), peerId_.value_or(QString()));
    }
    hooks_.send(type, data);
}

bool CallService::_isFromCurrentPeer(const QJsonObject &data) const {
    const QString from = text(data, "from");
    return !from.isEmpty() && peerId_ && !peerId_->isEmpty() && from == *peerId_;
}

QCoro::Task<bool> CallService::_ensureMicPermission() {
    QPointer<QObject> noScreen;
    const bool granted = co_await PermissionHelper::ensureMicPermission(std::move(noScreen));
    co_return granted;
}

void CallService::_startRingTimer() {
    ringTimer_.stop();
    ringTimer_.start(timings_.ringTimeout);
}

QCoro::Task<bool> CallService::startOutgoing(QString peerId, QString peerName) {
    QPointer<CallService> self(this);
    if (state_ != CallState::idle) {
        co_return false;
    }
    const bool granted = co_await _ensureMicPermission();
    // The permission prompt may have taken a while: another call may be ringing now.
    if (!self || !granted || state_ != CallState::idle) {
        co_return false;
    }
    peerId_ = peerId;
    peerName_ = peerName;
    peerAvatar_.reset();
    isCaller_ = true;
    _setState(CallState::outgoingRinging);
    _send(QStringLiteral("call_invite"),
          {{QStringLiteral("to"), peerId},
           {QStringLiteral("name"), TokenStore::nickname().value_or(QString())}});
    _startRingTimer();
    co_return true;
}

void CallService::_onInvite(const QJsonObject &data) {
    const QString from = text(data, "from");
    if (state_ != CallState::idle) {
        if (!from.isEmpty()) {
            hooks_.send(
                QStringLiteral("call_reject"),
                {{QStringLiteral("to"), from}, {QStringLiteral("reason"), QStringLiteral("busy")}});
        }
        return;
    }
    // Nobody could be answered, and every later frame would fail the peer check.
    if (from.isEmpty()) {
        return;
    }
    peerId_ = from;
    peerName_ = text(data, "name");
    peerAvatar_ = json::optText(data, u"avatar");
    isCaller_ = false;
    _setState(CallState::incomingRinging);
    _startRingTimer();
}

void CallService::handleIncomingCallPush(const QString &callerId, const QString &callerName) {
    if (state_ != CallState::idle) {
        return;
    }
    peerId_ = callerId;
    peerName_ = callerName;
    peerAvatar_.reset();
    isCaller_ = false;
    _setState(CallState::incomingRinging);
    _startRingTimer();
}

QCoro::Task<> CallService::acceptIncoming() {
    QPointer<CallService> self(this);
    if (state_ != CallState::incomingRinging) {
        co_return;
    }
    const bool granted = co_await _ensureMicPermission();
    if (!self || state_ != CallState::incomingRinging) {
        co_return;  // the caller withdrew meanwhile
    }
    if (!granted) {
        reject();
        co_return;
    }
    ringTimer_.stop();
    _enterConnecting();
    _send(QStringLiteral("call_accept"), {});
    if (!_ensurePeerConnection()) {
        _abort(CallFailure::microphone, QStringLiteral("no microphone"));
    }
}

void CallService::reject() {
    if (state_ != CallState::incomingRinging) {
        return;
    }
    _send(QStringLiteral("call_reject"), {});
    _end(CallEndReason::rejected);
}

void CallService::hangup() {
    if (state_ == CallState::idle || state_ == CallState::ended) {
        return;
    }
    if (peerId_ && !peerId_->isEmpty()) {
        _send(QStringLiteral("call_hangup"), {});
    }
    _end(CallEndReason::hangup);
}

void CallService::_abort(CallFailure failure, const QString &why) {
    qInfo().noquote() << kTag << "ending the call:" << why;
    if (state_ == CallState::idle || state_ == CallState::ended) {
        return;
    }
    if (peerId_ && !peerId_->isEmpty()) {
        _send(QStringLiteral("call_hangup"), {});
    }
    _end(CallEndReason::error, failure);
}

void CallService::_enterConnecting() {
    _setState(CallState::connecting);
    connectTimer_.stop();
    connectTimer_.start(timings_.connectTimeout);
}

void CallService::_onSignal(const QString &type, const QJsonObject &data) {
    if (!type.startsWith(QLatin1String("call_"))) {
        return;
    }
    if (type == QLatin1String("call_invite")) {
        _onInvite(data);
        return;
    }
    if (!_isFromCurrentPeer(data)) {
        return;
    }
    if (type == QLatin1String("call_accept")) {
        startDetached(_onAccept(), "[call] ");
    } else if (type == QLatin1String("call_reject")) {
        _end(CallEndReason::rejected);
    } else if (type == QLatin1String("call_cancel")) {
        if (state_ == CallState::incomingRinging) {
            _end(CallEndReason::missed);
        }
    } else if (type == QLatin1String("call_hangup")) {
        _end(CallEndReason::hangup);
    } else if (type == QLatin1String("call_offer")) {
        startDetached(_onOffer(data), "[call] ");
    } else if (type == QLatin1String("call_answer")) {
        startDetached(_onAnswer(data), "[call] ");
    } else if (type == QLatin1String("call_ice_candidate")) {
        _onIceCandidate(data);
    }
}

namespace {
std::optional<WebRtcEngine::Options> &engineOverride() {
    static std::optional<WebRtcEngine::Options> o;
    return o;
}
}  // namespace

WebRtcEngine::Options CallService::engineOptions() {
    const AppConfig &config = AppConfig::instance();
    WebRtcEngine::Options o;
    if (engineOverride()) {
        o = *engineOverride();
    } else {
        o.iceServers = config.iceServers();
        o.localAddress = qEnvironmentVariable("TOVI_ICE_ADDRESS");
    }
    o.microphone = config.audioMode() == QLatin1String("test") ? WebRtcEngine::Microphone::TestTone
                                                               : WebRtcEngine::Microphone::Device;
    return o;
}

void CallService::setEngineOptionsForTests(std::optional<WebRtcEngine::Options> options) {
    engineOverride() = std::move(options);
}

bool CallService::_ensurePeerConnection() {
    if (pc_) {
        return true;
    }
    // Opening the microphone and building the connection happen in one step
    // on this thread, so an offer arriving meanwhile can never start a second one.
    const WebRtcEngine::Options options = engineOptions();
    auto *engine = new WebRtcEngine(this);
    QString error;
    if (!engine->openMicrophone(options.microphone, &error)) {
        qInfo().noquote().nospace() << "[call] getUserMedia failed ("
                                    << "无法访问麦克风"
                                    << "): " << error;
        delete engine;
        return false;
    }
    localStream_ = true;
    engine->setMicrophoneEnabled(!muted_);
    engine->setSpeakerOn(speakerOn_);
    if (!engine->createPeerConnection(options, &error)) {
        qInfo().noquote() << kTag << "peer connection failed:" << error;
        delete engine;
        localStream_ = false;
        return false;
    }
    connect(engine, &WebRtcEngine::localCandidate, this, &CallService::_onLocalCandidate);
    connect(engine, &WebRtcEngine::connectionStateChanged, this, &CallService::_onConnectionState);
    connect(engine, &WebRtcEngine::mediaStalled, this, [this] {
        if (state_ == CallState::connected) {
            qInfo().noquote() << kTag << "no audio from the peer";
            _end(CallEndReason::error, CallFailure::connectionLost);
        }
    });
    connect(engine, &WebRtcEngine::pipelineError, this,
            [this](const QString &message) { _abort(CallFailure::audioDevice, message); });
    // Waiting out the time-out would change nothing: there is nothing to connect from.
    connect(engine, &WebRtcEngine::noUsableNetwork, this, [this] {
        if (state_ == CallState::connecting) {
            _abort(CallFailure::noNetwork, QStringLiteral("no usable network"));
        }
    });
    pc_ = engine;
    return true;
}

QCoro::Task<> CallService::_onAccept() {
    QPointer<CallService> self(this);
    if (state_ != CallState::outgoingRinging) {
        co_return;
    }
    ringTimer_.stop();
    _enterConnecting();
    if (!_ensurePeerConnection()) {
        _abort(CallFailure::microphone, QStringLiteral("no microphone"));
        co_return;
    }
    QPointer<WebRtcEngine> pc = pc_;
    const std::optional<WebRtcSessionDescription> offer = co_await pc->createOffer();
    if (!self || !pc || pc_ != pc || !offer) {
        co_return;
    }
    WebRtcSessionDescription local = *offer;
    const bool applied = co_await pc->setLocalDescription(std::move(local));
    if (!self || !pc || pc_ != pc || !applied) {
        co_return;
    }
    _send(QStringLiteral("call_offer"),
          {{QStringLiteral("sdp"), offer->sdp}, {QStringLiteral("type"), offer->type}});
}

QCoro::Task<> CallService::_onOffer(QJsonObject data) {
    QPointer<CallService> self(this);
    // Only an accepted call takes an offer: before acceptance it would open the
    // microphone unasked, and after the end it would leave a connection behind.
    if (!isLive(state_)) {
        co_return;
    }
    if (!pc_ && !_ensurePeerConnection()) {
        _abort(CallFailure::microphone, QStringLiteral("no microphone"));
        co_return;
    }
    const std::optional<QString> sdp = json::optText(data, u"sdp");
    if (!sdp) {
        co_return;
    }
    QPointer<WebRtcEngine> pc = pc_;
    WebRtcSessionDescription remote{json::optText(data, u"type").value_or(QStringLiteral("offer")),
                                    *sdp};
    const bool applied = co_await pc->setRemoteDescription(std::move(remote));
    if (!self || !pc || pc_ != pc) {
        co_return;
    }
    if (!applied) {
        qInfo().noquote() << kTag << "the offer was refused";
        co_return;
    }
    remoteDescriptionSet_ = true;
    _drainPendingCandidates();

    const std::optional<WebRtcSessionDescription> answer = co_await pc->createAnswer();
    if (!self || !pc || pc_ != pc || !answer) {
        co_return;
    }
    WebRtcSessionDescription local = *answer;
    const bool set = co_await pc->setLocalDescription(std::move(local));
    if (!self || !pc || pc_ != pc || !set) {
        co_return;
    }
    _send(QStringLiteral("call_answer"),
          {{QStringLiteral("sdp"), answer->sdp}, {QStringLiteral("type"), answer->type}});
}

QCoro::Task<> CallService::_onAnswer(QJsonObject data) {
    QPointer<CallService> self(this);
    const std::optional<QString> sdp = json::optText(data, u"sdp");
    if (!pc_ || !sdp) {
        co_return;
    }
    QPointer<WebRtcEngine> pc = pc_;
    WebRtcSessionDescription remote{json::optText(data, u"type").value_or(QStringLiteral("answer")),
                                    *sdp};
    const bool applied = co_await pc->setRemoteDescription(std::move(remote));
    if (!self || !pc || pc_ != pc) {
        co_return;
    }
    if (!applied) {
        qInfo().noquote() << kTag << "the answer was refused";
        co_return;
    }
    remoteDescriptionSet_ = true;
    _drainPendingCandidates();
}

void CallService::_onIceCandidate(const QJsonObject &data) {
    const QJsonValue value = data.value(QLatin1String("candidate"));
    // A candidate after the end would otherwise wait for the next call's connection.
    if (!value.isObject() || state_ == CallState::idle || state_ == CallState::ended) {
        return;
    }
    const QJsonObject o = value.toObject();
    WebRtcIceCandidate c;
    c.candidate = text(o, "candidate");
    c.sdpMid = text(o, "sdpMid");
    const QJsonValue index = o.value(QLatin1String("sdpMLineIndex"));
    if (index.isDouble() && json::isInteger(index)) {
        c.sdpMLineIndex = int(index.toInteger());
    }
    if (!pc_ || !remoteDescriptionSet_) {
        pendingCandidates_.append(c);
        return;
    }
    const bool ok = pc_->addIceCandidate(c);
    Q_EMIT remoteCandidateApplied(c, ok);
}

void CallService::_drainPendingCandidates() {
    if (!pc_) {
        return;
    }
    const QList<WebRtcIceCandidate> pending = std::exchange(pendingCandidates_, {});
    QPointer<WebRtcEngine> pc = pc_;
    for (const WebRtcIceCandidate &c : pending) {
        if (!pc) {
            return;  // the call ended from a listener
        }
        // A candidate that does not fit is skipped; the others still go in.
        const bool ok = pc->addIceCandidate(c);
        Q_EMIT remoteCandidateApplied(c, ok);
    }
}

void CallService::_onLocalCandidate(const WebRtcIceCandidate &candidate) {
    if (candidate.candidate.isEmpty()) {
        return;
    }
    QJsonObject c{{QStringLiteral("candidate"), candidate.candidate},
                  {QStringLiteral("sdpMid"), candidate.sdpMid}};
    c.insert(QStringLiteral("sdpMLineIndex"), candidate.sdpMLineIndex
                                                  ? QJsonValue(*candidate.sdpMLineIndex)
                                                  : QJsonValue(QJsonValue::Null));
    _send(QStringLiteral("call_ice_candidate"), {{QStringLiteral("candidate"), c}});
}

void CallService::_onConnectionState(const QString &state) {
    if (state == QLatin1String("connected")) {
        failureTimer_.stop();
        if (isLive(state_)) {
            _onConnected();
        }
    } else if (state == QLatin1String("failed") && isLive(state_)) {
        failureTimer_.stop();
        failureTimer_.start(timings_.failureGrace);
    }
}

void CallService::_onConnected() {
    if (state_ == CallState::connected) {
        return;
    }
    connectTimer_.stop();
    _setState(CallState::connected);
    connectedAt_ = QDateTime::currentDateTimeUtc();
    durationSecs_ = 0;
    durationTimer_.stop();
    durationTimer_.start(timings_.durationTick);
}

void CallService::_end(CallEndReason reason, std::optional<CallFailure> failure) {
    if (state_ == CallState::idle || state_ == CallState::ended) {
        return;
    }
    const QString peer = peerId_.value_or(QString());
    const int duration = connectedAt_ ? durationSecs_ : 0;
    lastEndReason_ = reason;
    lastDurationSecs_ = duration;
    lastFailure_ = failure;
    _setState(CallState::ended);
    ringTimer_.stop();
    durationTimer_.stop();
    failureTimer_.stop();
    connectTimer_.stop();
    PushService::instance().dismissCallNotification();
    localStream_ = false;
    if (pc_) {
        WebRtcEngine *engine = pc_.data();
        pc_ = nullptr;
        engine->disconnect(this);
        engine->close();  // stops the microphone with the connection
        engine->deleteLater();
    }
    pendingCandidates_.clear();
    remoteDescriptionSet_ = false;
    if (!peer.isEmpty() && isCaller_) {
        _logSystemMessage(peer, reason, duration);
    }
    QTimer::singleShot(timings_.endedHold, this, [this] { _resetToIdle(); });
}

void CallService::_resetToIdle() {
    peerId_.reset();
    peerName_.reset();
    peerAvatar_.reset();
    isCaller_ = false;
    muted_ = false;
    speakerOn_ = false;
    connectedAt_.reset();
    durationSecs_ = 0;
    pendingCandidates_.clear();
    _setState(CallState::idle);
}

void CallService::_logSystemMessage(QString peerId, CallEndReason reason, int durationSecs) {
    startDetached(hooks_.postRecord(recordText(reason, durationSecs), std::move(peerId)),
                  "[call] ");
}

QCoro::Task<> CallService::toggleMute() {
    muted_ = !muted_;
    if (localStream_ && pc_) {
        pc_->setMicrophoneEnabled(!muted_);
    }
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> CallService::toggleSpeaker() {
    speakerOn_ = !speakerOn_;
    if (pc_) {
        pc_->setSpeakerOn(speakerOn_);
    }
    Q_EMIT changed();
    co_return;
}

void CallService::consumeLastEnd() {
    lastEndReason_.reset();
    lastDurationSecs_ = 0;
    lastFailure_.reset();
}

#include "platform/webrtc_engine.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <qcoro/qcorotimer.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/webrtc_sdp.h"

namespace webrtc_detail {

// The result of one promise-based step, resumed on the Qt thread.
struct Op {
    bool done = false;
    bool ok = false;
    QString sdp;
    std::coroutine_handle<> waiter;

    void finish(bool success, const QString &text) {
        if (done) {
            return;
        }
        done = true;
        ok = success;
        sdp = text;
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }
};

// What GStreamer's threads may touch: counters, and a way back to the engine
// that is cut, under the lock, before the engine goes away.
struct Bridge {
    std::mutex mutex;
    WebRtcEngine *engine = nullptr;
    GstElement *pipeline = nullptr;
    bool testAudio = false;
    std::atomic<quint64> sent{0};
    std::atomic<quint64> received{0};
    std::atomic<quint64> packetsReceived{0};
    std::atomic<double> level{WebRtcEngine::kSilenceDb};

    template <typename F>
    void post(F fn) {
        std::lock_guard lock(mutex);
        if (!engine) {
            return;
        }
        QPointer<WebRtcEngine> target(engine);
        QMetaObject::invokeMethod(
            engine,
            [target, fn = std::move(fn)]() {
                if (target) {
                    fn(target.data());
                }
            },
            Qt::QueuedConnection);
    }

    static void deliverCandidate(WebRtcEngine *e, unsigned mline, const QString &candidate) {
        e->onLocalCandidate(mline, candidate);
    }
    static void deliverState(WebRtcEngine *e, const QString &state) { e->onConnectionState(state); }
    static void deliverGathering(WebRtcEngine *e, bool done) { e->onGathering(done); }
};

using BridgePtr = std::shared_ptr<Bridge>;

}  // namespace webrtc_detail

using webrtc_detail::Bridge;
using webrtc_detail::BridgePtr;
using webrtc_detail::Op;

// Holds a plain pointer and is always a named local: GCC 12 may destroy a
// temporary awaiter twice, and the coroutine frame keeps the op alive anyway.
struct WebRtcEngine::Awaiter {
    Op *op;
    bool await_ready() const noexcept { return op->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { op->waiter = h; }
    void await_resume() const noexcept {}
};

namespace {

constexpr const char *kTag = "[call] ";
constexpr int kInputCapsWaitMs = 2000;

GstElement *el(void *p) {
    return static_cast<GstElement *>(p);
}

// User data for GLib callbacks: a strong reference to the bridge, released by
// GLib when the handler, probe or promise goes away.
gpointer bridgeRef(const BridgePtr &b) {
    return new BridgePtr(b);
}
void bridgeUnref(gpointer data) {
    delete static_cast<BridgePtr *>(data);
}
void bridgeUnrefClosure(gpointer data, GClosure *) {
    bridgeUnref(data);
}
Bridge &bridgeOf(gpointer data) {
    return **static_cast<BridgePtr *>(data);
}

GstElement *make(const char *factory, const char *name = nullptr) {
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e) {
        qWarning().noquote() << kTag << "missing GStreamer element" << factory;
    }
    return e;
}

quint64 byteSize(GstPadProbeInfo *info) {
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        return gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        return gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    }
    return 0;
}

quint64 packetCount(GstPadProbeInfo *info) {
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        return gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    }
    return 1;
}

GstPadProbeReturn countSent(GstPad *, GstPadProbeInfo *info, gpointer data) {
    bridgeOf(data).sent += byteSize(info);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countReceived(GstPad *, GstPadProbeInfo *info, gpointer data) {
    Bridge &b = bridgeOf(data);
    b.received += byteSize(info);
    b.packetsReceived += packetCount(info);
    return GST_PAD_PROBE_OK;
}

// RMS of the decoded S16 audio, for tests and diagnostics.
GstPadProbeReturn measureLevel(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstBuffer *buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!buf || !gst_buffer_map(buf, &map, GST_MAP_READ)) {
        return GST_PAD_PROBE_OK;
    }
    const auto *s = reinterpret_cast<const qint16 *>(map.data);
    const gsize n = map.size / 2;
    double sum = 0;
    for (gsize i = 0; i < n; ++i) {
        sum += double(s[i]) * s[i];
    }
    gst_buffer_unmap(buf, &map);
    if (n > 0) {
        const double ms = sum / double(n) / (32768.0 * 32768.0);
        bridgeOf(data).level = ms > 0 ? std::max(10.0 * std::log10(ms), WebRtcEngine::kSilenceDb)
                                      : WebRtcEngine::kSilenceDb;
    }
    return GST_PAD_PROBE_OK;
}

void addProbe(GstPad *pad, GstPadProbeCallback cb, const BridgePtr &b, bool lists = true) {
    const auto type =
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | (lists ? GST_PAD_PROBE_TYPE_BUFFER_LIST : 0));
    gst_pad_add_probe(pad, type, cb, bridgeRef(b), bridgeUnref);
}

// Remote audio, built when webrtcbin exposes a decoded RTP stream.
void onPadAdded(GstElement *, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    const BridgePtr b = *static_cast<BridgePtr *>(data);
    GstElement *pipeline = b->pipeline;
    if (!pipeline) {
        return;
    }
    bool audio = true;
    if (GstCaps *caps = gst_pad_query_caps(pad, nullptr)) {
        if (!gst_caps_is_empty(caps)) {
            const gchar *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
            audio = !media || g_str_equal(media, "audio");
        }
        gst_caps_unref(caps);
    }
    addProbe(pad, countReceived, b);

    GstElement *sink = b->testAudio ? make("fakesink") : make("autoaudiosink");
    if (!sink) {
        return;
    }
    if (b->testAudio) {
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    }
    if (!audio) {
        gst_object_unref(sink);
        sink = make("fakesink");
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(pipeline), sink);
        gst_element_sync_state_with_parent(sink);
        GstPad *sp = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, sp);
        gst_object_unref(sp);
        return;
    }
    GstElement *depay = make("rtpopusdepay");
    GstElement *dec = make("opusdec");
    GstElement *conv = make("audioconvert");
    GstElement *res = make("audioresample");
    GstElement *caps = make("capsfilter");
    if (!depay || !dec || !conv || !res || !caps) {
        for (GstElement *e : {depay, dec, conv, res, caps, sink}) {
            if (e) {
                gst_object_unref(e);
            }
        }
        return;
    }
    GstCaps *raw = gst_caps_from_string("audio/x-raw,format=S16LE");
    g_object_set(caps, "caps", raw, nullptr);
    gst_caps_unref(raw);
    gst_bin_add_many(GST_BIN(pipeline), depay, dec, conv, res, caps, sink, nullptr);
    gst_element_link_many(depay, dec, conv, res, caps, sink, nullptr);
    GstPad *levelPad = gst_element_get_static_pad(caps, "src");
    addProbe(levelPad, measureLevel, b, false);
    gst_object_unref(levelPad);
    for (GstElement *e : {sink, caps, res, conv, dec, depay}) {
        gst_element_sync_state_with_parent(e);
    }
    GstPad *dp = gst_element_get_static_pad(depay, "sink");
    if (gst_pad_link(pad, dp) != GST_PAD_LINK_OK) {
        qWarning().noquote() << kTag << "could not link the remote audio";
    }
    gst_object_unref(dp);
}

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    bridgeOf(data).post(
        [mline, text](WebRtcEngine *e) { Bridge::deliverCandidate(e, mline, text); });
}

QString connectionStateName(GstWebRTCPeerConnectionState s) {
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
            return QStringLiteral("new");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            return QStringLiteral("connecting");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            return QStringLiteral("connected");
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            return QStringLiteral("disconnected");
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            return QStringLiteral("failed");
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            return QStringLiteral("closed");
    }
    return QStringLiteral("new");
}

void onConnectionStateNotify(GObject *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &s, nullptr);
    const QString name = connectionStateName(s);
    bridgeOf(data).post([name](WebRtcEngine *e) { Bridge::deliverState(e, name); });
}

void onGatheringStateNotify(GObject *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCICEGatheringState s = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &s, nullptr);
    if (s == GST_WEBRTC_ICE_GATHERING_STATE_GATHERING ||
        s == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        const bool done = s == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE;
        bridgeOf(data).post([done](WebRtcEngine *e) { Bridge::deliverGathering(e, done); });
    }
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *msg, gpointer data) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        const QString text = QString::fromUtf8(err ? err->message : "unknown error");
        g_clear_error(&err);
        bridgeOf(data).post([text](WebRtcEngine *e) { Q_EMIT e->pipelineError(text); });
    }
    // A sync handler that drops a message owns it. Each message refs its
    // source, so a missed unref keeps the pipeline and its threads alive.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

struct PromiseCtx {
    std::shared_ptr<Op> op;
    const char *sdpField = nullptr;  // "offer"/"answer" when the reply carries one
};

void onPromise(GstPromise *promise, gpointer data) {
    auto *ctx = static_cast<PromiseCtx *>(data);
    const GstPromiseResult r = gst_promise_wait(promise);
    bool ok = r == GST_PROMISE_RESULT_REPLIED;
    QString sdp;
    const GstStructure *reply = ok ? gst_promise_get_reply(promise) : nullptr;
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *err = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
        qWarning().noquote() << kTag << "webrtc step failed:" << (err ? err->message : "?");
        g_clear_error(&err);
        ok = false;
    }
    if (ok && ctx->sdpField) {
        GstWebRTCSessionDescription *desc = nullptr;
        if (reply) {
            gst_structure_get(reply, ctx->sdpField, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc,
                              nullptr);
        }
        if (desc) {
            gchar *text = gst_sdp_message_as_text(desc->sdp);
            sdp = QString::fromUtf8(text);
            g_free(text);
            gst_webrtc_session_description_free(desc);
        } else {
            ok = false;
        }
    }
    std::shared_ptr<Op> op = ctx->op;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [op, ok, sdp]() { op->finish(ok, sdp); },
        Qt::QueuedConnection);
    // webrtcbin does not keep the promise alive on every path: our reference
    // is the one that lasts until the reply, and it ends here.
    gst_promise_unref(promise);
}

void freePromiseCtx(gpointer data) {
    delete static_cast<PromiseCtx *>(data);
}

GstPromise *promiseFor(const std::shared_ptr<Op> &op, const char *sdpField) {
    return gst_promise_new_with_change_func(onPromise, new PromiseCtx{op, sdpField},
                                            freePromiseCtx);
}

// Empties the bus, keeping the first error's text: queued messages hold
// references to their source elements.
void drainBus(GstElement *pipeline, QString *error) {
    GstBus *bus = gst_element_get_bus(pipeline);
    while (GstMessage *m = gst_bus_pop(bus)) {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(m, &err, nullptr);
            if (error && err && error->isEmpty()) {
                *error = QString::fromUtf8(err->message);
            }
            g_clear_error(&err);
        }
        gst_message_unref(m);
    }
    gst_object_unref(bus);
}

}  // namespace

bool WebRtcEngine::initialise(QString *error) {
    static std::once_flag once;
    static bool ok = false;
    static QString reason;
    std::call_once(once, [] {
        GError *err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) {
            reason = QString::fromUtf8(err ? err->message : "gst_init failed");
            g_clear_error(&err);
            return;
        }
        for (const char *f : {"webrtcbin", "nicesrc", "opusenc", "rtpopuspay", "dtlssrtpenc"}) {
            GstElementFactory *factory = gst_element_factory_find(f);
            if (!factory) {
                ok = false;
                reason = QStringLiteral("missing GStreamer element ") + QLatin1String(f);
                return;
            }
            gst_object_unref(factory);
        }
    });
    if (!ok && error) {
        *error = reason;
    }
    return ok;
}

WebRtcEngine::WebRtcEngine(QObject *parent) : QObject(parent) {
    watchdog_.setInterval(Timing::watchdogTickMs);
    connect(&watchdog_, &QTimer::timeout, this, &WebRtcEngine::onWatchdogTick);
    gatherWatch_.setSingleShot(true);
    connect(&gatherWatch_, &QTimer::timeout, this, &WebRtcEngine::reportNoNetwork);
}

WebRtcEngine::~WebRtcEngine() {
    close();
}

std::shared_ptr<Op> WebRtcEngine::newOp() {
    auto op = std::make_shared<Op>();
    pendingOps_.removeIf([](const std::weak_ptr<Op> &w) {
        const auto p = w.lock();
        return !p || p->done;
    });
    pendingOps_.append(op);
    return op;
}

bool WebRtcEngine::hasMicrophone() const {
    return pipeline_ != nullptr;
}
bool WebRtcEngine::hasPeerConnection() const {
    return webrtc_ != nullptr;
}

bool WebRtcEngine::openMicrophone(Microphone source, QString *error) {
    if (pipeline_) {
        return true;
    }
    QString why;
    if (!initialise(&why)) {
        if (error) {
            *error = why;
        }
        return false;
    }
    const bool test = source == Microphone::TestTone;
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *src = test ? make("audiotestsrc") : make("autoaudiosrc");
    GstElement *conv = make("audioconvert");
    GstElement *res = make("audioresample");
    GstElement *vol = make("volume");
    GstElement *rawCaps = make("capsfilter");
    GstElement *enc = make("opusenc");
    GstElement *pay = make("rtpopuspay");
    GstElement *rtpCaps = make("capsfilter");
    bool ok = src && conv && res && vol && rawCaps && enc && pay && rtpCaps;
    if (!ok) {
        for (GstElement *e : {src, conv, res, vol, rawCaps, enc, pay, rtpCaps}) {
            if (e) {
                gst_object_unref(e);
            }
        }
        gst_object_unref(pipeline);
        if (error) {
            *error = QStringLiteral("GStreamer elements missing");
        }
        return false;
    }
    if (test) {
        g_object_set(src, "is-live", TRUE, "wave", 0 /* sine */, "freq", 440.0, "volume", 0.3,
                     "samplesperbuffer", 960, nullptr);
    }
    GstCaps *c = gst_caps_from_string("audio/x-raw,rate=48000,channels=1");
    g_object_set(rawCaps, "caps", c, nullptr);
    gst_caps_unref(c);
    g_object_set(enc, "inband-fec", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, conv, res, vol, rawCaps, enc, pay, rtpCaps, nullptr);
    ok = gst_element_link_many(src, conv, res, vol, rawCaps, enc, pay, rtpCaps, nullptr);
    pipeline_ = pipeline;
    micVolume_ = vol;
    payloader_ = pay;
    rtpCaps_ = rtpCaps;
    applyOpusPayloadType(96);
    setMicrophoneEnabled(micEnabled_);

    // READY opens the capture device, so a missing or busy microphone shows here.
    if (ok && gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        ok = false;
    }
    if (!ok) {
        QString reason;
        drainBus(pipeline, &reason);
        if (reason.isEmpty()) {
            reason = QStringLiteral("the audio source could not be opened");
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline_ = micVolume_ = payloader_ = rtpCaps_ = nullptr;
        if (error) {
            *error = reason;
        }
        return false;
    }
    drainBus(pipeline, nullptr);
    // The device stays open but idle until the call is negotiated (see linkInput).
    micChain_ = {src, conv, res, vol, rawCaps, enc, pay, rtpCaps};
    for (void *e : std::as_const(micChain_)) {
        gst_element_set_locked_state(el(e), TRUE);
    }

    bridge_ = std::make_shared<Bridge>();
    bridge_->engine = this;
    bridge_->pipeline = pipeline;
    bridge_->testAudio = test;
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, bridgeRef(bridge_), bridgeUnref);
    gst_object_unref(bus);
    return true;
}

bool WebRtcEngine::createPeerConnection(const Options &options, QString *error) {
    if (webrtc_) {
        return true;
    }
    if (!pipeline_ && !openMicrophone(options.microphone, error)) {
        return false;
    }
    auto fail = [error](const QString &why) {
        qWarning().noquote() << kTag << "peer connection:" << why;
        if (error) {
            *error = why;
        }
        return false;
    };
    GstElement *webrtc = make("webrtcbin");
    if (!webrtc) {
        return fail(QStringLiteral("webrtcbin missing"));
    }
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (options.transportPolicy == IceTransportPolicy::Relay) {
        g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY,
                     nullptr);
    }
    const webrtc_sdp::AgentServers servers = webrtc_sdp::agentServers(options.iceServers);
    if (!servers.stun.isEmpty()) {
        g_object_set(webrtc, "stun-server", servers.stun.toUtf8().constData(), nullptr);
    }
    for (const QString &turn : servers.turn) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added) {
            // The URL carries the credential: say which server kind failed, never the URL.
            qWarning().noquote() << kTag << "a TURN server entry was refused";
        }
    }

    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // No SSDP multicast probing for a router on every call.
            g_object_set(agent, "upnp", FALSE, nullptr);
            if (!options.localAddress.isEmpty()) {
                NiceAddress addr;
                nice_address_init(&addr);
                if (!nice_address_set_from_string(&addr,
                                                  options.localAddress.toLatin1().constData()) ||
                    !nice_agent_add_local_address(NICE_AGENT(agent), &addr)) {
                    g_object_unref(agent);
                    g_object_unref(ice);
                    gst_object_unref(webrtc);
                    return fail(QStringLiteral("bad local ICE address"));
                }
            }
            g_object_unref(agent);
        }
        g_object_unref(ice);
    }
    localAddress_ = options.localAddress;
    applyOpusPayloadType(options.opusPayloadType);

    auto connectSignal = [this, webrtc](const char *name, GCallback cb) {
        handlerIds_.append(g_signal_connect_data(webrtc, name, cb, bridgeRef(bridge_),
                                                 bridgeUnrefClosure, GConnectFlags(0)));
    };
    connectSignal("on-ice-candidate", G_CALLBACK(onIceCandidate));
    connectSignal("notify::connection-state", G_CALLBACK(onConnectionStateNotify));
    connectSignal("notify::ice-gathering-state", G_CALLBACK(onGatheringStateNotify));
    connectSignal("pad-added", G_CALLBACK(onPadAdded));
    // on-negotiation-needed is left alone: the call flow decides when to offer,
    // and an answerer must never start an offer of its own.

    gst_bin_add(GST_BIN(pipeline_), webrtc);
    webrtc_ = webrtc;
    if (gst_element_set_state(el(pipeline_), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        QString reason;
        drainBus(el(pipeline_), &reason);
        teardown();
        return fail(reason.isEmpty() ? QStringLiteral("pipeline did not start") : reason);
    }
    return true;
}

QCoro::Task<std::optional<WebRtcSessionDescription>> WebRtcEngine::createOffer() {
    return create(true);
}

QCoro::Task<std::optional<WebRtcSessionDescription>> WebRtcEngine::createAnswer() {
    return create(false);
}

QCoro::Task<std::optional<WebRtcSessionDescription>> WebRtcEngine::create(bool offer) {
    if (offer && webrtc_) {
        QPointer<WebRtcEngine> self(this);
        const bool ready = co_await prepareInput();
        if (!self || !ready) {
            co_return std::nullopt;
        }
    }
    const auto op = newOp();
    const QString type = offer ? QStringLiteral("offer") : QStringLiteral("answer");
    if (!webrtc_) {
        op->finish(false, {});
    } else {
        GstPromise *p = promiseFor(op, offer ? "offer" : "answer");
        g_signal_emit_by_name(webrtc_, offer ? "create-offer" : "create-answer", nullptr, p);
    }
    // Only the op is touched after the wait: the engine may be gone by then.
    Awaiter wait{op.get()};
    co_await wait;
    if (!op->ok) {
        co_return std::nullopt;
    }
    co_return WebRtcSessionDescription{type, op->sdp};
}

QCoro::Task<bool> WebRtcEngine::setLocalDescription(WebRtcSessionDescription description) {
    return setDescription(true, std::move(description));
}

QCoro::Task<bool> WebRtcEngine::setRemoteDescription(WebRtcSessionDescription description) {
    return setDescription(false, std::move(description));
}

QCoro::Task<bool> WebRtcEngine::setDescription(bool local, WebRtcSessionDescription d) {
    if (!local && webrtc_ && d.type.compare(QLatin1String("offer"), Qt::CaseInsensitive) == 0) {
        // A payload type that differs from the offer's makes the peer drop
        // every packet without a word, so follow the offer. It must be set
        // before the chain first runs: webrtcbin holds the first caps it sees
        // until negotiation, and answers from those.
        const int pt = webrtc_sdp::opusPayloadType(d.sdp);
        if (pt >= 0 && !inputLinked_) {
            applyOpusPayloadType(pt);
        }
        QPointer<WebRtcEngine> self(this);
        const bool ready = co_await prepareInput();
        if (!self || !ready) {
            co_return false;
        }
    }
    const auto op = newOp();
    GstSDPMessage *msg = nullptr;
    GstWebRTCSDPType type = GST_WEBRTC_SDP_TYPE_OFFER;
    const QString t = d.type.toLower();
    if (t == QLatin1String("answer")) {
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    } else if (t == QLatin1String("pranswer")) {
        type = GST_WEBRTC_SDP_TYPE_PRANSWER;
    }
    const QByteArray text = d.sdp.toUtf8();
    if (!webrtc_ || gst_sdp_message_new_from_text(text.constData(), &msg) != GST_SDP_OK) {
        if (msg) {
            gst_sdp_message_free(msg);
        }
        op->finish(false, {});
    } else {
        if (local) {
            // Candidates may be gathered as soon as this is applied; they need the mids.
            localMids_ = webrtc_sdp::mids(d.sdp);
        } else {
            remoteMids_ = webrtc_sdp::mids(d.sdp);
        }
        GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(type, msg);
        GstPromise *p = promiseFor(op, nullptr);
        g_signal_emit_by_name(webrtc_, local ? "set-local-description" : "set-remote-description",
                              desc, p);
        gst_webrtc_session_description_free(desc);
    }
    Awaiter wait{op.get()};
    QPointer<WebRtcEngine> self(this);
    co_await wait;
    // Gathering starts with the local description. With no interface up at
    // all the agent may never even report that it is gathering, so the wait
    // for a first candidate starts here too.
    if (self && local && op->ok && webrtc_ && announcedCandidates_ == 0 && !noNetworkReported_ &&
        !gatherWatch_.isActive()) {
        gatherWatch_.start(Timing::firstCandidateMs);
    }
    co_return op->ok;
}

bool WebRtcEngine::linkInput() {
    if (inputLinked_) {
        return true;
    }
    if (!webrtc_) {
        return false;
    }
    GstPad *sinkPad = gst_element_request_pad_simple(el(webrtc_), "sink_%u");
    GstPad *srcPad = gst_element_get_static_pad(el(rtpCaps_), "src");
    const bool linked = sinkPad && srcPad && gst_pad_link(srcPad, sinkPad) == GST_PAD_LINK_OK;
    if (sinkPad) {
        inputPad_ = QString::fromUtf8(GST_PAD_NAME(sinkPad));
        addProbe(sinkPad, countSent, bridge_);
        gst_object_unref(sinkPad);
    }
    if (srcPad) {
        gst_object_unref(srcPad);
    }
    if (!linked) {
        qWarning().noquote() << kTag << "could not link the microphone";
        return false;
    }
    inputLinked_ = true;
    // Downstream first, so the source never pushes into an element still in READY.
    for (auto it = micChain_.crbegin(); it != micChain_.crend(); ++it) {
        gst_element_set_locked_state(el(*it), FALSE);
        gst_element_sync_state_with_parent(el(*it));
    }
    return true;
}

QCoro::Task<bool> WebRtcEngine::prepareInput() {
    if (!linkInput()) {
        co_return false;
    }
    // The first caps reach webrtcbin a few milliseconds after the chain starts;
    // offers and answers are built from them.
    QPointer<WebRtcEngine> self(this);
    QElapsedTimer waited;
    waited.start();
    while (self && self->webrtc_ && !self->inputHasCaps()) {
        if (waited.elapsed() > kInputCapsWaitMs) {
            qWarning().noquote() << kTag << "the microphone produced no audio";
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return self && self->webrtc_;
}

bool WebRtcEngine::inputHasCaps() const {
    if (!webrtc_) {
        return false;
    }
    GstPad *pad = gst_element_get_static_pad(el(webrtc_), inputPad_.toUtf8().constData());
    const bool has = pad && gst_pad_has_current_caps(pad);
    if (pad) {
        gst_object_unref(pad);
    }
    return has;
}

void WebRtcEngine::applyOpusPayloadType(int pt) {
    if (!payloader_ || !rtpCaps_) {
        return;
    }
    g_object_set(payloader_, "pt", guint(pt), nullptr);
    GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
                                        "encoding-name", G_TYPE_STRING, "OPUS", "clock-rate",
                                        G_TYPE_INT, 48000, "payload", G_TYPE_INT, pt, nullptr);
    g_object_set(rtpCaps_, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

bool WebRtcEngine::addIceCandidate(const WebRtcIceCandidate &c) {
    if (!webrtc_) {
        return false;
    }
    int index = c.sdpMLineIndex.value_or(-1);
    if (index < 0 && !c.sdpMid.isEmpty()) {
        index = int(remoteMids_.indexOf(c.sdpMid));
    }
    if (index < 0) {
        return false;
    }
    if (c.candidate.trimmed().isEmpty()) {
        return true;  // end of candidates: nothing to add
    }
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(index),
                          c.candidate.toUtf8().constData());
    return true;
}

void WebRtcEngine::onLocalCandidate(unsigned mlineIndex, const QString &candidate) {
    if (!localAddress_.isEmpty() && webrtc_sdp::candidateAddress(candidate) != localAddress_) {
        return;
    }
    WebRtcIceCandidate c;
    c.candidate = candidate;
    c.sdpMLineIndex = int(mlineIndex);
    c.sdpMid = localMids_.value(int(mlineIndex));
    if (!candidate.trimmed().isEmpty()) {
        ++announcedCandidates_;
        gatherWatch_.stop();
    }
    Q_EMIT localCandidate(c);
}

void WebRtcEngine::onGathering(bool done) {
    if (!webrtc_ || announcedCandidates_ > 0) {
        return;
    }
    // The gathering state and the candidates are announced from different
    // threads, so the end may come before the last candidate: it has a moment
    // to arrive. Without any interface the agent never ends gathering at all;
    // host candidates take milliseconds, so none after a while means there is
    // nothing to gather on.
    if (done) {
        gatherWatch_.start(Timing::lastCandidateGraceMs);
    } else if (!gatherWatch_.isActive()) {
        gatherWatch_.start(Timing::firstCandidateMs);
    }
}

void WebRtcEngine::reportNoNetwork() {
    gatherWatch_.stop();
    if (!webrtc_ || announcedCandidates_ > 0 || noNetworkReported_) {
        return;
    }
    noNetworkReported_ = true;
    qInfo().noquote() << kTag << "no usable network address for the call";
    Q_EMIT noUsableNetwork();
}

void WebRtcEngine::onConnectionState(const QString &state) {
    if (!webrtc_ || state == connectionState_) {
        return;
    }
    connectionState_ = state;
    if (state == QLatin1String("connected")) {
        watchdogBytes_ = bridge_ ? bridge_->received.load() : 0;
        lastRtpAtMs_ = QDateTime::currentMSecsSinceEpoch();
        stallReported_ = false;
        watchdog_.start(Timing::watchdogTickMs);
    } else {
        watchdog_.stop();
    }
    Q_EMIT connectionStateChanged(state);
}

void WebRtcEngine::onWatchdogTick() {
    if (!bridge_ || connectionState_ != QLatin1String("connected")) {
        watchdog_.stop();
        return;
    }
    const quint64 bytes = bridge_->received.load();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (bytes != watchdogBytes_) {
        watchdogBytes_ = bytes;
        lastRtpAtMs_ = now;
        stallReported_ = false;
        return;
    }
    if (!stallReported_ && now - lastRtpAtMs_ >= Timing::noMediaTimeoutMs) {
        stallReported_ = true;
        qInfo().noquote() << kTag << "no audio from the peer for" << (now - lastRtpAtMs_) << "ms";
        Q_EMIT mediaStalled();
    }
}

void WebRtcEngine::setMicrophoneEnabled(bool enabled) {
    micEnabled_ = enabled;
    if (micVolume_) {
        g_object_set(micVolume_, "mute", enabled ? FALSE : TRUE, nullptr);
    }
}

void WebRtcEngine::setSpeakerOn(bool on) {
    speakerOn_ = on;
}

WebRtcStats WebRtcEngine::stats() const {
    WebRtcStats s;
    if (bridge_) {
        s.rtpBytesSent = bridge_->sent.load();
        s.rtpBytesReceived = bridge_->received.load();
        s.rtpPacketsReceived = bridge_->packetsReceived.load();
    }
    return s;
}

double WebRtcEngine::receivedLevelDb() const {
    return bridge_ ? bridge_->level.load() : kSilenceDb;
}

void WebRtcEngine::failPendingOps() {
    for (const auto &w : std::as_const(pendingOps_)) {
        if (auto op = w.lock(); op && !op->done) {
            // Resume later, never from inside close() or the destructor.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [op]() { op->finish(false, {}); },
                Qt::QueuedConnection);
        }
    }
    pendingOps_.clear();
}

void WebRtcEngine::teardown() {
    watchdog_.stop();
    gatherWatch_.stop();
    if (bridge_) {
        std::lock_guard lock(bridge_->mutex);
        bridge_->engine = nullptr;
    }
    if (webrtc_) {
        for (unsigned long id : std::as_const(handlerIds_)) {
            g_signal_handler_disconnect(webrtc_, id);
        }
    }
    handlerIds_.clear();
    if (pipeline_) {
        for (void *e : std::as_const(micChain_)) {
            gst_element_set_locked_state(el(e), FALSE);
        }
        gst_element_set_state(el(pipeline_), GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(el(pipeline_));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        drainBus(el(pipeline_), nullptr);
        if (bridge_) {
            bridge_->pipeline = nullptr;
        }
        gst_object_unref(pipeline_);
    }
    pipeline_ = webrtc_ = micVolume_ = payloader_ = rtpCaps_ = nullptr;
    micChain_.clear();
    inputLinked_ = false;
    inputPad_.clear();
    bridge_.reset();
    localMids_.clear();
    remoteMids_.clear();
    announcedCandidates_ = 0;
    noNetworkReported_ = false;
}

void WebRtcEngine::close() {
    const bool hadPipeline = pipeline_ != nullptr;
    teardown();
    failPendingOps();
    if (hadPipeline) {
        connectionState_ = QStringLiteral("closed");
    }
}

#include "platform/voice_recorder.h"

#include <gst/gst.h>
#include <QDebug>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const char *const kTag = "[voice]";

bool hasElement(const char *factory) {
    GstElementFactory *f = gst_element_factory_find(factory);
    if (!f) {
        return false;
    }
    gst_object_unref(f);
    return true;
}

bool initialised(QString *error) {
    static std::once_flag once;
    static bool ok = false;
    static QString reason;
    std::call_once(once, [] {
        GError *err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) {
            reason = QString::fromUtf8(err ? err->message : "gst_init failed");
        }
        g_clear_error(&err);
    });
    if (!ok && error) {
        *error = reason;
    }
    return ok;
}

GstElement *el(void *p) {
    return static_cast<GstElement *>(p);
}

// dBFS of the loudest channel → 0..1 over the last 60 dB. The level element
// posts its channels as a GValueArray, read here by its fields: the type's
// own accessors are deprecated.
double levelOf(const GstStructure *s) {
    const GValue *v = gst_structure_get_value(s, "rms");
    double loudest = -200;
    // The type by its function, not GST_VALUE_HOLDS_LIST: that macro reads a
    // variable of the library, which its deferred loading cannot provide.
    if (v && G_VALUE_HOLDS(v, gst_value_list_get_type())) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            loudest = std::max(loudest, g_value_get_double(gst_value_list_get_value(v, i)));
        }
    } else if (v && qstrcmp(G_VALUE_TYPE_NAME(v), "GValueArray") == 0) {
        const auto *arr = static_cast<const GValueArray *>(g_value_get_boxed(v));
        for (guint i = 0; arr && i < arr->n_values; ++i) {
            if (G_VALUE_HOLDS_DOUBLE(&arr->values[i])) {
                loudest = std::max(loudest, g_value_get_double(&arr->values[i]));
            }
        }
    }
    if (!std::isfinite(loudest)) {
        return 0;
    }
    return std::clamp((loudest + 60.0) / 60.0, 0.0, 1.0);
}

}  // namespace

VoiceRecorder::VoiceRecorder(Source source, QObject *parent) : QObject(parent), source_(source) {
    poll_.setInterval(Timing::busPollMs);
    connect(&poll_, &QTimer::timeout, this, &VoiceRecorder::_poll);
    finishTimeout_.setSingleShot(true);
    connect(&finishTimeout_, &QTimer::timeout, this,
            [this] { _end(false, QStringLiteral("录音文件未能写完")); });
}

VoiceRecorder::~VoiceRecorder() {
    _teardown();
}

QString VoiceRecorder::codec() {
    if (!initialised(nullptr) || !hasElement("mp4mux")) {
        return {};
    }
    if (hasElement("voaacenc") && hasElement("aacparse")) {
        return QStringLiteral("aac");
    }
    if (hasElement("opusenc")) {
        return QStringLiteral("opus");
    }
    return {};
}

bool VoiceRecorder::start(const QString &path, QString *error) {
    auto fail = [&](const QString &why) {
        qWarning().noquote() << kTag << "cannot record:" << why;
        if (error) {
            *error = why;
        }
        _teardown();
        QFile::remove(path);
        return false;
    };
    if (pipeline_) {
        return fail(QStringLiteral("a recording is running"));
    }
    QString why;
    if (!initialised(&why)) {
        return fail(why);
    }
    const QString codecName = codec();
    if (codecName.isEmpty()) {
        return fail(QStringLiteral("no AAC or Opus encoder with an MP4 muxer"));
    }
    const QByteArray src = source_ == Source::TestTone
                               ? "audiotestsrc is-live=true wave=sine freq=440 volume=0.4"
                               : "autoaudiosrc";
    const QByteArray enc = codecName == QLatin1String("aac") ? "voaacenc bitrate=128000 ! aacparse"
                                                             : "opusenc bitrate=128000";
    const QByteArray interval = QByteArray::number(qint64(Timing::levelIntervalMs) * 1000000);
    const QByteArray description =
        src + " ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2 ! level " +
        "interval=" + interval + " post-messages=true ! " + enc + " ! mp4mux ! filesink name=out";
    GError *err = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &err);
    if (err) {
        why = QString::fromUtf8(err->message);
        g_clear_error(&err);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return fail(why);
    }
    pipeline_ = pipeline;
    path_ = path;
    stopping_ = false;
    // The path is set as a property, never parsed as part of the description.
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        QString reason = QStringLiteral("the audio source could not be opened");
        GstBus *bus = gst_element_get_bus(pipeline);
        while (GstMessage *m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError *e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            if (e) {
                reason = QString::fromUtf8(e->message);
            }
            g_clear_error(&e);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return fail(reason);
    }
    clock_.start();
    poll_.start();
    qInfo().noquote() << kTag << "recording with" << codecName;
    return true;
}

qint64 VoiceRecorder::elapsedMs() const {
    return clock_.isValid() ? clock_.elapsed() : 0;
}

void VoiceRecorder::stop() {
    if (!pipeline_ || stopping_) {
        return;
    }
    stopping_ = true;
    // The end of stream lets the muxer write the file's index before it closes.
    gst_element_send_event(el(pipeline_), gst_event_new_eos());
    finishTimeout_.start(Timing::finishTimeoutMs);
}

void VoiceRecorder::cancel() {
    if (!pipeline_) {
        return;
    }
    const QString path = path_;
    _teardown();
    QFile::remove(path);
}

void VoiceRecorder::_poll() {
    if (!pipeline_) {
        return;
    }
    GstBus *bus = gst_element_get_bus(el(pipeline_));
    while (pipeline_) {
        GstMessage *m = gst_bus_pop(bus);
        if (!m) {
            break;
        }
        switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_ELEMENT: {
                const GstStructure *s = gst_message_get_structure(m);
                if (s && gst_structure_has_name(s, "level")) {
                    Q_EMIT levelChanged(levelOf(s));
                }
                break;
            }
            case GST_MESSAGE_EOS:
                gst_message_unref(m);
                m = nullptr;
                _end(true, {});
                break;
            case GST_MESSAGE_ERROR: {
                GError *e = nullptr;
                gst_message_parse_error(m, &e, nullptr);
                const QString why = QString::fromUtf8(e ? e->message : "recording failed");
                g_clear_error(&e);
                gst_message_unref(m);
                m = nullptr;
                qWarning().noquote() << kTag << "recording failed:" << why;
                _end(false, why);
                break;
            }
            default:
                break;
        }
        if (m) {
            gst_message_unref(m);
        }
    }
    gst_object_unref(bus);
}

void VoiceRecorder::_end(bool ok, const QString &error) {
    if (!pipeline_) {
        return;
    }
    const QString path = path_;
    _teardown();
    if (!ok) {
        QFile::remove(path);
    }
    Q_EMIT finished(ok, error);
}

void VoiceRecorder::_teardown() {
    poll_.stop();
    finishTimeout_.stop();
    if (pipeline_) {
        gst_element_set_state(el(pipeline_), GST_STATE_NULL);
        gst_object_unref(el(pipeline_));
        pipeline_ = nullptr;
    }
    stopping_ = false;
    path_.clear();
}

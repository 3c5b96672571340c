#include "services/call_tone_player.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/media_playback.h"
#include "services/app_config.h"

namespace {
constexpr int kSampleRate = 16000;
constexpr int kSampleCount = 42400;  // 2.65 s
constexpr int kToneHz = 440;
constexpr double kAmplitude = 22000.0;
constexpr int kRampSamples = 160;  // 10 ms fade in and out, so the beeps do not click
constexpr int kHeaderBytes = 44;

struct Burst {
    int begin;
    int end;  // first sample after the burst
};
constexpr Burst kBursts[] = {{0, 6400}, {10400, 16800}};

double envelope(int i, const Burst &b) {
    const int k = i - b.begin;
    if (k < kRampSamples) {
        return static_cast<double>(k) / kRampSamples;
    }
    if (b.end - i < kRampSamples) {
        return static_cast<double>(b.end - i) / kRampSamples;
    }
    return 1.0;
}

qint16 sampleAt(int i) {
    for (const Burst &b : kBursts) {
        if (i >= b.begin && i < b.end) {
            const double phase = 2.0 * std::numbers::pi * kToneHz * i / kSampleRate;
            const double v = std::sin(phase) * kAmplitude * envelope(i, b);
            // Truncate toward zero, then clamp to the 16-bit range.
            const long t = static_cast<long>(v);
            return static_cast<qint16>(std::clamp<long>(t, -32768, 32767));
        }
    }
    return 0;
}

void put32(char *p, quint32 v) {
    qToLittleEndian<quint32>(v, p);
}
void put16(char *p, quint16 v) {
    qToLittleEndian<quint16>(v, p);
}
}  // namespace

CallTonePlayer::CallTonePlayer(QObject *parent)
    : QObject(parent), silent_(AppConfig::instance().audioMode() == QLatin1String("test")) {}

CallTonePlayer::~CallTonePlayer() = default;

QByteArray CallTonePlayer::_buildWav() {
    constexpr quint32 dataBytes = kSampleCount * 2;
    QByteArray out(kHeaderBytes + static_cast<int>(dataBytes), '\0');
    char *p = out.data();
    memcpy(p + 0, "RIFF", 4);
    put32(p + 4, dataBytes + 36);
    memcpy(p + 8, "WAVE", 4);
    memcpy(p + 12, "fmt ", 4);
    put32(p + 16, 16);
    put16(p + 20, 1);  // PCM
    put16(p + 22, 1);  // mono
    put32(p + 24, kSampleRate);
    put32(p + 28, kSampleRate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    memcpy(p + 36, "data", 4);
    put32(p + 40, dataBytes);
    for (int i = 0; i < kSampleCount; ++i) {
        qToLittleEndian<qint16>(sampleAt(i), p + kHeaderBytes + 2 * qsizetype(i));
    }
    return out;
}

QString CallTonePlayer::_ensureWav() {
    if (!wavPath_.isEmpty() && QFile::exists(wavPath_)) {
        return wavPath_;
    }
    const QString path = QDir::tempPath() + QLatin1Char('/') + fileName();
    if (!QFile::exists(path)) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(_buildWav()) < 0 || !f.commit()) {
            return {};
        }
    }
    wavPath_ = path;
    return wavPath_;
}

void CallTonePlayer::start() {
    const QString path = _ensureWav();
    playing_ = true;
    if (silent_ || path.isEmpty()) {
        return;
    }
    if (!loop_) {
        // A sound loop keeps the decoded PCM in memory and loops it sample-exact,
        // where a media player would pause for a seek at every loop.
        const media::Factory *players = media::factory();
        if (!players) {
            return;
        }
        loop_ = players->soundLoop();
    }
    loop_->play(QUrl::fromLocalFile(path));
}

void CallTonePlayer::stop() {
    playing_ = false;
    if (loop_) {
        loop_->stop();
    }
}

// Voice message figures, on the dev server with the synthetic microphone
// (TOVI_AUDIO=test, the same pipeline after the source):
//   - from letting go of a 10 s clip to its bubble in the sender's chat (the
//     server's event for it applied to the chat session): target ≤ 300 ms;
//   - processor time of the whole program while it records, as a share of
//     one core: target ≤ 5 %.
// Each round records a fresh clip; the figures are the medians.

#include "bench_support.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/friend_service.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/chat_session.h"
#include "state/voice_recording.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kClipMs = 10'000;
constexpr double kLatencyTargetMs = 300;
constexpr double kCpuTargetShare = 0.05;

struct User {
    QString id;
    QString token;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` (the recorder reads its bus meanwhile).
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &ready, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

QCoro::Task<> signInTask(QString phone, QString name, User *out) {
    // Arguments are made before the co_await: temporaries of braced lists
    // must not live across a suspension.
    QJsonObject login;
    login.insert(QStringLiteral("phone"), phone);
    login.insert(QStringLiteral("code"), DevServer::smsCode());
    QString loginPath = QStringLiteral("/auth/login-sms");
    const QJsonValue answer =
        co_await ApiClient::instance().post(std::move(loginPath), QJsonValue(login));
    const QJsonObject o = answer.toObject();
    out->token = o.value(QStringLiteral("token")).toString();
    out->id = o.value(QStringLiteral("user"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toVariant()
                  .toString();
    co_await TokenStore::save(out->token, out->id);
    QJsonObject profile;
    profile.insert(QStringLiteral("nickname"), name);
    QString mePath = QStringLiteral("/user/me");
    co_await ApiClient::instance().patch(std::move(mePath), QJsonValue(profile));
}

std::optional<User> signIn(const QString &phone, const QString &name) {
    User u;
    if (!bench::run(signInTask(phone, name, &u)) || u.id.isEmpty()) {
        return std::nullopt;
    }
    return u;
}

QCoro::Task<> befriendTask(User from, User to) {
    co_await TokenStore::save(from.token, from.id);
    co_await FriendService::sendRequest(to.id);
    co_await TokenStore::save(to.token, to.id);
    const QList<QJsonObject> requests = co_await FriendService::listRequests();
    for (const QJsonObject &r : requests) {
        co_await FriendService::acceptRequest(r.value(QStringLiteral("id")).toVariant().toString());
    }
}

QCoro::Task<> beginTask(VoiceRecording *v, bool *ok) {
    *ok = co_await v->begin(nullptr);
}

QCoro::Task<> finishAndSend(VoiceRecording *v, ChatSession *s) {
    const VoiceRecording::Result res = co_await v->finish();
    if (res.outcome != VoiceRecording::Outcome::Recorded) {
        throw std::runtime_error("the clip was not kept");
    }
    co_await s->sendVoice(res.path, res.seconds, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("TOVI_AUDIO", "test");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    AppPaths::redirect(dir.path());
    Preferences::reopen();
    LocalDB::instance().setDirectoryForTests(dir.path());
    TokenStore::setKeychainEnabledForTests(false);
    AppConfig::instance().load({QStringLiteral("tovi")});
    if (VoiceRecorder::codec().isEmpty()) {
        std::fprintf(stderr, "no AAC or Opus encoder with an MP4 muxer is installed\n");
        return 1;
    }

    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();
    const auto alice = signIn(QStringLiteral("13710009001"), QStringLiteral("Alice"));
    const auto bob = signIn(QStringLiteral("13710009002"), QStringLiteral("Bob"));
    if (!alice || !bob || !bench::run(befriendTask(*alice, *bob))) {
        std::fprintf(stderr, "setting up the two users failed\n");
        return 1;
    }
    bench::run(TokenStore::save(alice->token, alice->id));
    bench::run(WsClient::instance().connect());

    ConversationItem item;
    item.id = QStringLiteral("p2p:") + bob->id;
    item.kind = QStringLiteral("p2p");
    item.peerId = bob->id;
    ChatSession session(item, nullptr, [id = alice->id] { return id; });
    session.open();

    std::vector<double> latencyMs, cpuShare;
    for (int r = 0; r < kRounds; ++r) {
        VoiceRecording rec;
        bool started = false;
        bench::run(beginTask(&rec, &started));
        if (!started) {
            std::fprintf(stderr, "recording did not start: %s\n", qPrintable(rec.startError()));
            return 1;
        }
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(kClipMs);
        cpuShare.push_back((cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9));

        const qsizetype before = session.messages().size();
        QElapsedTimer t;
        t.start();
        if (!bench::run(finishAndSend(&rec, &session))) {
            return 1;
        }
        if (!waitUntil([&] { return session.messages().size() > before; }, 10'000)) {
            std::fprintf(stderr, "the voice message never reached the chat\n");
            return 1;
        }
        latencyMs.push_back(double(t.nsecsElapsed()) / 1e6);
        const Message &shown = session.messages().first();
        if (shown.kind != QLatin1String("voice")) {
            std::fprintf(stderr, "the newest message is a %s\n", qPrintable(shown.kind));
            return 1;
        }
    }

    const double lat = bench::median(latencyMs);
    const double cpu = bench::median(cpuShare);
    std::printf("voice message, %d rounds of a %d s clip on the dev server\n", kRounds,
                kClipMs / 1000);
    std::printf("  let go -> bubble: median %.1f ms (target %.0f ms); ratio %.2fx\n", lat,
                kLatencyTargetMs, lat / kLatencyTargetMs);
    std::printf(
        "  processor while recording: median %.2f %% of one core (target %.0f %%); "
        "ratio %.2fx\n",
        cpu * 100, kCpuTargetShare * 100, cpu / kCpuTargetShare);
    return 0;
}

// Conversation list figures:
//  1. 10,000 "new_message" frames over 1,000 conversations, through the
//     WebSocket dispatch, with their cache writes (target ≤ 500 ms), arriving
//     all in one turn and one per turn, against writing each row on its own
//     (what the writes cost without coalescing);
//  2. a refresh of 1,000 conversations from the dev server until the list is
//     updated and cached, against the bare GET of the same list.

#include "bench_support.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/conversation_state.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::run;

constexpr int kConversations = 1'000;
constexpr int kEvents = 10'000;
constexpr int kRefreshRuns = 9;
constexpr double kEventTargetMs = 500;

QStringList makeFrames(const QStringList &groupIds, const QString &sender, qint64 t0) {
    QStringList frames;
    frames.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const QJsonObject data{{"chat_type", 2},
                               {"sender_id", sender},
                               {"group_id", groupIds[i % groupIds.size()]},
                               {"id", QString::number(t0 + i)},
                               {"kind", "text"},
                               {"content", QStringLiteral("这个周末一起去爬山吗？第 %1 条").arg(i)},
                               {"created_at", double(t0 + i)}};
        frames.append(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "new_message"}, {"data", data}})
                                  .toJson(QJsonDocument::Compact)));
    }
    return frames;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::redirect(dir.path());
    Preferences::reopen();
    LocalDB::instance().setDirectoryForTests(dir.path());
    TokenStore::setKeychainEnabledForTests(false);

    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();

    // Two users: A reads, B is in every one of A's 1,000 groups.
    auto login = [&](const QString &phone, QString *token, QString *id) {
        QJsonValue answer;
        QCoro::Task<QJsonValue> t = ApiClient::instance().post(
            QStringLiteral("/auth/login-sms"),
            QJsonValue(QJsonObject{{"phone", phone}, {"code", DevServer::smsCode()}}));
        bool ok = false;
        t.then([&](const QJsonValue &v) {
            answer = v;
            ok = true;
        });
        while (!ok) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        *token = answer[QLatin1String("token")].toString();
        *id = answer[QLatin1String("user")][QLatin1String("id")].toVariant().toString();
    };
    QString tokenA, idA, tokenB, idB;
    login(QStringLiteral("13900000001"), &tokenA, &idA);
    login(QStringLiteral("13900000002"), &tokenB, &idB);
    run(TokenStore::save(tokenA, idA));

    QElapsedTimer setup;
    setup.start();
    QStringList groupIds;
    for (int i = 0; i < kConversations; ++i) {
        QCoro::Task<QJsonValue> t = ApiClient::instance().post(
            QStringLiteral("/groups"),
            QJsonValue(QJsonObject{{"name", QStringLiteral("群%1").arg(i)},
                                   {"member_ids", QJsonArray{idB}}}));
        QJsonValue g;
        bool done = false;
        t.then([&](const QJsonValue &v) {
            g = v;
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        groupIds.append(g[QLatin1String("id")].toString());
    }
    std::printf("setup: %d groups on the dev server in %lld ms\n", kConversations,
                static_cast<long long>(setup.elapsed()));

    // ---- 2. refresh ----
    std::vector<double> bare, full;
    {
        ConversationState state;
        for (int r = 0; r < kRefreshRuns; ++r) {
            QElapsedTimer t;
            t.start();
            run(ApiClient::instance().get(QStringLiteral("/conversations")));
            bare.push_back(double(t.nsecsElapsed()) / 1e6);

            t.restart();
            run(state.refresh());
            full.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        if (state.count() != kConversations) {
            std::fprintf(stderr, "refresh gave %d conversations\n", state.count());
            return 1;
        }
    }
    const double bareMs = median(bare);
    const double fullMs = median(full);
    std::printf(
        "refresh of %d conversations (median of %d): %.1f ms; bare GET %.1f ms; "
        "ratio %.2fx\n",
        kConversations, kRefreshRuns, fullMs, bareMs, fullMs / bareMs);

    // ---- 1. new_message events ----
    const qint64 t0 = 1'800'000'000'000LL;
    auto loadedState = [&]() {
        auto s = std::make_unique<ConversationState>();
        s->bindWs(WsClient::instance());
        run(s->refresh());
        while (s->refreshInFlight()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Let bindWs's badge reads finish before timing.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return s;
    };

    double oneTurnMs = 0;
    double perTurnMs = 0;
    {
        auto state = loadedState();
        const QStringList frames = makeFrames(groupIds, idB, t0);
        QElapsedTimer t;
        t.start();
        for (const QString &f : frames) {
            WsClient::instance().injectFrameForTests(f);
        }
        state->flushCacheWrites();
        oneTurnMs = double(t.nsecsElapsed()) / 1e6;
        if (state->newMessageSeq() != kEvents) {
            std::fprintf(stderr, "applied %lld of %d\n",
                         static_cast<long long>(state->newMessageSeq()), kEvents);
            return 1;
        }
    }
    {
        auto state = loadedState();
        const QStringList frames = makeFrames(groupIds, idB, t0 + kEvents);
        QElapsedTimer t;
        t.start();
        // Each frame in its own turn, so each turn's writes are flushed alone.
        for (const QString &f : frames) {
            WsClient::instance().injectFrameForTests(f);
            QCoreApplication::processEvents();
        }
        state->flushCacheWrites();
        perTurnMs = double(t.nsecsElapsed()) / 1e6;
    }
    // Baseline: the same row writes, each one its own statement outside any batch.
    double eachRowMs = 0;
    {
        auto state = loadedState();
        QList<ConversationItem::Row> rows;
        for (int i = 0; i < state->count(); ++i) {
            rows.append(state->at(i).toRow());
        }
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kEvents; ++i) {
            LocalDB::instance().upsertConversation(rows[i % rows.size()]);
        }
        eachRowMs = double(t.nsecsElapsed()) / 1e6;
    }
    std::printf(
        "%d new_message over %d conversations, one turn:  %.1f ms (target %.0f, %.2fx "
        "of it)\n",
        kEvents, kConversations, oneTurnMs, kEventTargetMs, oneTurnMs / kEventTargetMs);
    std::printf("%d new_message, one per turn:                     %.1f ms (%.2fx of target)\n",
                kEvents, perTurnMs, perTurnMs / kEventTargetMs);
    std::printf("baseline, %d row writes one by one (no events):    %.1f ms\n", kEvents, eachRowMs);
    return 0;
}

// Conversation list figures:
//  1. 10,000 "new_message" frames over 1,000 conversations, through the
//     WebSocket dispatch, with their cache writes (target ≤ 500 ms), arriving
//     all in one turn and one per turn, against writing each row on its own
//     (what the writes cost without coalescing); then the same frames all in
//     one turn with MessageStore attached, so every message is also written to
//     the message cache (target ≤ 500 ms), against the run without the store;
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
#include "state/message_store.h"

#include <qcoro/qcorotask.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using bench::median;
using bench::run;

constexpr int kConversations = 1'000;
constexpr int kEvents = 10'000;
constexpr int kRefreshRuns = 9;
constexpr int kEventRounds = 7;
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

// Rows of the message cache, and those filed under a conversation key, read
// through a connection of its own (what a restart would find).
std::pair<int, int> cachedMessageRows() {
    sqlite3 *db = nullptr;
    int all = -1;
    int keyed = -1;
    if (sqlite3_open_v2(LocalDB::instance().databasePath().toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto count = [db](const char *sql) {
            sqlite3_stmt *st = nullptr;
            int n = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW) {
                n = sqlite3_column_int(st, 0);
            }
            sqlite3_finalize(st);
            return n;
        };
        all = count("SELECT COUNT(*) FROM messages");
        keyed = count("SELECT COUNT(*) FROM messages WHERE conversation_id <> ''");
    }
    sqlite3_close(db);
    return {all, keyed};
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

    // All in one turn: the frames are delivered back to back, then the queued
    // writes are flushed, before anything else of the event loop runs.
    // `parts` gets where the time went: the dispatch, the conversation rows'
    // flush, the message rows' flush.
    struct Parts {
        std::vector<double> dispatch, conversations, messages;
    };
    auto oneTurn = [&](ConversationState &state, qint64 firstId, bool withStore, Parts *parts) {
        const QStringList frames = makeFrames(groupIds, idB, firstId);
        const qint64 seq0 = state.newMessageSeq();
        QElapsedTimer t;
        t.start();
        for (const QString &f : frames) {
            WsClient::instance().injectFrameForTests(f);
        }
        const qint64 dispatched = t.nsecsElapsed();
        state.flushCacheWrites();
        const qint64 conversationsFlushed = t.nsecsElapsed();
        if (withStore) {
            MessageStore::instance().flush();
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (parts) {
            parts->dispatch.push_back(double(dispatched) / 1e6);
            parts->conversations.push_back(double(conversationsFlushed - dispatched) / 1e6);
            parts->messages.push_back(ms - double(conversationsFlushed) / 1e6);
        }
        if (state.newMessageSeq() - seq0 != kEvents) {
            std::fprintf(stderr, "applied %lld of %d\n",
                         static_cast<long long>(state.newMessageSeq() - seq0), kEvents);
            return -1.0;
        }
        return ms;
    };

    std::vector<double> oneTurn0;
    Parts parts0;
    for (int r = 0; r < kEventRounds; ++r) {
        auto state = loadedState();
        const double ms = oneTurn(*state, t0 + qint64(r) * kEvents, false, &parts0);
        if (ms < 0) {
            return 1;
        }
        oneTurn0.push_back(ms);
    }
    const double oneTurnMs = median(oneTurn0);
    double perTurnMs = 0;
    {
        auto state = loadedState();
        const QStringList frames = makeFrames(groupIds, idB, t0 + qint64(kEventRounds) * kEvents);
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
    // With the message store: every message also goes to the message cache,
    // keyed through the attached list, in one transaction per turn. The cache
    // starts empty each round, so each round writes 10,000 new rows.
    MessageStore::instance().bind();
    std::vector<double> withStore;
    Parts parts1;
    for (int r = 0; r < kEventRounds; ++r) {
        LocalDB::instance().clearAllMessages();
        auto state = loadedState();
        MessageStore::instance().attach(state.get());
        const double ms = oneTurn(*state, t0 + qint64(kEventRounds + 1 + r) * kEvents,
                                  /*withStore=*/true, &parts1);
        MessageStore::instance().attach(nullptr);
        if (ms < 0) {
            return 1;
        }
        const auto [rows, keyed] = cachedMessageRows();
        if (rows != kEvents || keyed != kEvents) {
            std::fprintf(stderr, "message cache holds %d rows (%d keyed), expected %d\n", rows,
                         keyed, kEvents);
            return 1;
        }
        withStore.push_back(ms);
    }
    const double storeMs = median(withStore);
    const auto [lo0, hi0] = std::minmax_element(oneTurn0.begin(), oneTurn0.end());
    const auto [lo1, hi1] = std::minmax_element(withStore.begin(), withStore.end());

    std::printf(
        "%d new_message over %d conversations, one turn (median of %d, %.1f-%.1f):  %.1f ms "
        "(target %.0f, %.2fx of it)\n",
        kEvents, kConversations, kEventRounds, *lo0, *hi0, oneTurnMs, kEventTargetMs,
        oneTurnMs / kEventTargetMs);
    std::printf("%d new_message, one per turn:                     %.1f ms (%.2fx of target)\n",
                kEvents, perTurnMs, perTurnMs / kEventTargetMs);
    std::printf("baseline, %d row writes one by one (no events):    %.1f ms\n", kEvents, eachRowMs);
    std::printf(
        "%d new_message, one turn, with the message cache (%d rows verified; median of %d, "
        "%.1f-%.1f): %.1f ms (target %.0f, %.2fx of it); ratio to the run without the store "
        "%.2fx\n",
        kEvents, kEvents, kEventRounds, *lo1, *hi1, storeMs, kEventTargetMs,
        storeMs / kEventTargetMs, storeMs / oneTurnMs);
    std::printf(
        "  medians of the parts, without / with the store: dispatch %.1f / %.1f ms, conversation "
        "rows %.1f / %.1f ms, message rows - / %.1f ms\n",
        median(parts0.dispatch), median(parts1.dispatch), median(parts0.conversations),
        median(parts1.conversations), median(parts1.messages));
    return 0;
}

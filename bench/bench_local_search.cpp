// Local search figures over a cache of 100,000 messages in 1,000 conversations
// (offscreen):
//  1. a keystroke in the conversation list's search field until its results
//     are painted, by query length (targets: ≤ 60 ms for 1–2 characters,
//     ≤ 30 ms for 3 and more), against a plain LIKE scan of the same cache;
//  2. indexing the same cache as one from before the index existed, in the
//     background: total time (target ≤ 3 s), the longest slice and the longest
//     event-loop stall meanwhile (target ≤ 16 ms);
//  3. how much the index adds to the cache file against the bytes of text it
//     covers (target ≤ 1.5x).

#include "bench_support.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/search_index_builder.h"
#include "services/search_tokenizer.h"
#include "services/token_store.h"
#include "state/conversation_state.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "widgets/search_results_model.h"

#include <sqlite3.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::run;

constexpr int kConversations = 1'000;
constexpr int kMessages = 100'000;
constexpr int kRuns = 7;
constexpr double kShortTargetMs = 60;
constexpr double kLongTargetMs = 30;
constexpr double kBuildTargetMs = 3000;
constexpr double kFrameTargetMs = 16;
constexpr double kSizeTarget = 1.5;

// Everyday chat lines; each message is one or two of them and a number, so
// that single common characters match tens of thousands of messages.
const QString kLines[] = {
    QStringLiteral("好的，明天见"),
    QStringLiteral("我到楼下了，你下来吧"),
    QStringLiteral("这个周末一起去爬山吗？天气预报说是晴天"),
    QStringLiteral("收到 👍"),
    QStringLiteral("会议改到下午三点，记得带上报告"),
    QStringLiteral("晚上吃火锅还是烤肉？"),
    QStringLiteral("文件我发你邮箱了，看一下"),
    QStringLiteral("哈哈哈哈笑死我了"),
    QStringLiteral("刚下飞机，晚点给你打电话"),
    QStringLiteral("周报记得周五之前交"),
    QStringLiteral("Please review the quarterly report before Friday"),
    QStringLiteral("那家新开的咖啡店味道不错，下次一起去"),
    QStringLiteral("孩子今天发烧了，我请个假"),
    QStringLiteral("这个需求下周一上线，测试同学辛苦了"),
    QStringLiteral("生日快乐🎂！"),
    QStringLiteral("快递放门口就行，谢谢"),
};

QByteArray conversationsJson(qint64 t0) {
    QJsonArray list;
    for (int i = 0; i < kConversations; ++i) {
        list.append(QJsonObject{{"id", QStringLiteral("p2p:me:u%1").arg(i)},
                                {"kind", "p2p"},
                                {"peer_id", QStringLiteral("u%1").arg(i)},
                                {"name", QStringLiteral("联系人 %1 号").arg(i)},
                                {"last_message", QStringLiteral("收到")},
                                {"last_time", double(t0 - qint64(i) * 3'600'000)}});
    }
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", list}, {"msg", "ok"}})
        .toJson(QJsonDocument::Compact);
}

QList<Message::Row> makeMessages(const ConversationState &state, qint64 t0) {
    QRandomGenerator rng(20);
    QList<Message::Row> rows;
    rows.reserve(kMessages);
    const int lines = int(std::size(kLines));
    for (int i = 0; i < kMessages; ++i) {
        const ConversationItem &c = state.at(i % kConversations);
        Message::Row r;
        r.id = QStringLiteral("m%1").arg(i);
        r.conversationId = c.id;
        r.fromUser = (i % 2) ? QStringLiteral("me") : c.peerId.value_or(QString());
        r.toUser = (i % 2) ? c.peerId.value_or(QString()) : QStringLiteral("me");
        if (i % 20 == 7) {
            r.kind = QStringLiteral("file");
            r.content = QStringLiteral("季度报告_%1.pdf").arg(i);
        } else {
            r.kind = QStringLiteral("text");
            QString text = kLines[rng.bounded(lines)];
            if (rng.bounded(3) == 0) {
                text += QStringLiteral(" ") + kLines[rng.bounded(lines)];
            }
            r.content = text + QStringLiteral(" %1").arg(rng.bounded(100'000));
        }
        r.createdAt = t0 - qint64(kMessages - i) * 1000;
        rows.append(std::move(r));
    }
    return rows;
}

qint64 sqlValue(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return v;
}

// The cache file's size with its journal folded in.
qint64 fileBytes(const QString &path) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const qint64 bytes = sqlValue(db, "PRAGMA page_count") * sqlValue(db, "PRAGMA page_size");
    sqlite3_close(db);
    return bytes;
}

// Turns the cache back into one written before the index existed.
void dropIndex(const QString &path) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    SearchTokenizer::registerOn(db);  // FTS5 wants it even to drop the table
    sqlite3_exec(db,
                 "DROP TRIGGER message_fts_insert; DROP TRIGGER message_fts_update; "
                 "DROP TRIGGER message_fts_delete; DROP TABLE message_fts; "
                 "DROP TABLE IF EXISTS message_fts_pending; PRAGMA user_version = 5; VACUUM",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The same question answered by reading every message.
double scanMs(sqlite3 *db, const QString &q) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT conversation_id, COUNT(*), MAX(created_at) FROM messages "
                       "WHERE deleted = 0 AND recalled = 0 AND content LIKE ?1 "
                       "GROUP BY conversation_id ORDER BY 3 DESC LIMIT 50",
                       -1, &st, nullptr);
    const QByteArray like = (QLatin1Char('%') + q + QLatin1Char('%')).toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_bind_text(st, 1, like.constData(), int(like.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::apply(app);
    QTemporaryDir dir;
    AppPaths::redirect(dir.path());
    Preferences::reopen();
    LocalDB::instance().setDirectoryForTests(dir.path());
    TokenStore::setKeychainEnabledForTests(false);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();

    const QByteArray body = conversationsJson(t0);
    ScriptedHttpServer http([&](const ScriptedHttpServer::Request &r) {
        if (r.path().endsWith("/conversations")) {
            return ScriptedHttpServer::Reply::json(200, body);
        }
        return ScriptedHttpServer::Reply::json(200, "{\"code\":0,\"data\":[],\"msg\":\"ok\"}");
    });
    if (!http.listen()) {
        std::fprintf(stderr, "no scripted server\n");
        return 1;
    }
    AppConfig::instance().setServerUrl(QUrl(http.baseUrl()));
    ApiClient::instance().resetForTests();
    run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me")));
    ConversationState state;
    run(state.refresh());
    if (state.count() != kConversations) {
        std::fprintf(stderr, "loaded %d conversations\n", state.count());
        return 1;
    }
    const QList<Message::Row> rows = makeMessages(state, t0);
    qint64 textBytes = 0;
    for (const Message::Row &r : rows) {
        textBytes += r.content.value_or(QString()).toUtf8().size();
    }
    const QString path = LocalDB::instance().databasePath();

    // ---- 3 (first half). the cache without the index ----
    LocalDB::instance().upsertMessages(rows);
    LocalDB::instance().closeForTests();
    dropIndex(path);
    const qint64 bareBytes = fileBytes(path);

    // ---- 2. the background build ----
    QElapsedTimer total;
    total.start();
    if (!LocalDB::instance().searchIndexBuilding()) {
        std::fprintf(stderr, "the reopened cache has nothing to index\n");
        return 1;
    }
    double maxStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    int longFrames = 0;
    std::vector<double> gaps;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
        gaps.push_back(gap);
        maxStallMs = std::max(maxStallMs, gap);
        longFrames += gap > kFrameTargetMs ? 1 : 0;
        sinceTick.restart();
    });
    bool built = false;
    QObject::connect(&SearchIndexBuilder::instance(), &SearchIndexBuilder::finished,
                     [&] { built = true; });
    sinceTick.start();
    ticker.start();
    SearchIndexBuilder::instance().start();
    while (!built && SearchIndexBuilder::instance().running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ticker.stop();
    const double buildMs = double(total.nsecsElapsed()) / 1e6;
    if (!built) {
        std::fprintf(stderr, "the index build stopped\n");
        return 1;
    }
    std::printf(
        "index build, %d messages: %.0f ms (target %.0f ms, %.2fx of it) in %d slices; "
        "longest slice %.2f ms, longest event-loop stall %.2f ms (target %.0f ms, %.2fx)\n",
        kMessages, buildMs, kBuildTargetMs, buildMs / kBuildTargetMs,
        SearchIndexBuilder::instance().slicesRun(), SearchIndexBuilder::instance().longestSliceMs(),
        maxStallMs, kFrameTargetMs, maxStallMs / kFrameTargetMs);
    std::sort(gaps.begin(), gaps.end());
    std::printf("  event-loop gaps: median %.2f ms, p99 %.2f ms, %d of %zu over %.0f ms\n",
                median(gaps), gaps.empty() ? 0.0 : gaps[gaps.size() * 99 / 100], longFrames,
                gaps.size(), kFrameTargetMs);

    // The journal the build wrote is copied back by a worker: writes on the
    // event loop right after the build, and once the worker is done, do not
    // wait for it.
    const QString wal = path + QStringLiteral("-wal");
    const qint64 walBytes = QFileInfo(wal).size();
    double writeMs[2] = {};
    for (int i = 0; i < 2; ++i) {
        Message::Row after = rows.at(i);
        after.id = QStringLiteral("after-build-%1").arg(i);
        QElapsedTimer write;
        write.start();
        LocalDB::instance().upsertMessage(after);
        writeMs[i] = double(write.nsecsElapsed()) / 1e6;
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    std::printf(
        "  a cache write right after the build %.2f ms, 300 ms later %.2f ms (target %.0f ms, "
        "%.2fx); journal %.1f MB when the build ended, %.1f MB after\n",
        writeMs[0], writeMs[1], kFrameTargetMs, std::max(writeMs[0], writeMs[1]) / kFrameTargetMs,
        walBytes / 1e6, QFileInfo(wal).size() / 1e6);

    // ---- 3. size ----
    LocalDB::instance().closeForTests();
    const qint64 indexedBytes = fileBytes(path);
    const double growth = double(indexedBytes - bareBytes) / double(textBytes);
    std::printf(
        "cache size: %.1f MB without the index, %.1f MB with it; the index adds %.1f MB for "
        "%.1f MB of text: %.2fx (target %.1fx, %.2fx of it)\n",
        bareBytes / 1e6, indexedBytes / 1e6, (indexedBytes - bareBytes) / 1e6, textBytes / 1e6,
        growth, kSizeTarget, growth / kSizeTarget);

    // ---- 1. keystroke to painted results ----
    DesktopConvPanel panel(state);
    panel.resize(DesktopTheme::middleWidth, 680);
    panel.show();
    QCoreApplication::processEvents();
    QLineEdit *field = panel.searchField();
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    struct Typed {
        QString text;
        const char *what;
    };
    const Typed queries[] = {
        {QStringLiteral("天气预报"), "common phrase"}, {QStringLiteral("季度报告_4"), "file names"},
        {QStringLiteral("咖啡店味道"), "phrase"},      {QStringLiteral("火锅"), "word"},
        {QStringLiteral("review quar"), "Latin"},      {QStringLiteral("生日快乐🎂"), "emoji"},
        {QStringLiteral("不存在的话"), "no match"},
    };
    std::vector<double> shortKeys, longKeys;
    double shortWorst = 0, longWorst = 0;
    for (const Typed &q : queries) {
        std::vector<double> perLength[32];
        for (int run = 0; run < kRuns; ++run) {
            field->clear();
            QCoreApplication::processEvents();
            for (int n = 1; n <= q.text.size(); ++n) {
                const QString typed = q.text.left(n);
                if (typed.back().isHighSurrogate()) {
                    continue;  // half an emoji is not a keystroke
                }
                QElapsedTimer t;
                t.start();
                field->setText(typed);
                panel.resultsView()->viewport()->repaint();
                perLength[n].push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("  %-12s %-22s", q.what, qPrintable(q.text));
        for (int n = 1; n <= q.text.size(); ++n) {
            if (perLength[n].empty()) {
                continue;
            }
            const double ms = median(perLength[n]);
            const int chars = int(q.text.left(n).toUcs4().size());
            (chars <= 2 ? shortKeys : longKeys).push_back(ms);
            double &worst = chars <= 2 ? shortWorst : longWorst;
            worst = std::max(worst, ms);
            std::printf(" %.1f", ms);
        }
        std::printf(" ms; results %d rows; LIKE scan %.1f ms\n", panel.resultsModel()->rowCount(),
                    scanMs(raw, q.text));
    }
    std::printf(
        "keystroke to painted results: 1-2 characters median %.1f ms, worst %.1f ms (target "
        "%.0f ms, %.2fx); 3+ characters median %.1f ms, worst %.1f ms (target %.0f ms, %.2fx)\n",
        median(shortKeys), shortWorst, kShortTargetMs, shortWorst / kShortTargetMs,
        median(longKeys), longWorst, kLongTargetMs, longWorst / kLongTargetMs);

    // The most common single characters, the hardest case for any index.
    for (const QString &c : {QStringLiteral("的"), QStringLiteral("了"), QStringLiteral("下"),
                             QStringLiteral("天"), QStringLiteral("a")}) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            field->clear();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            field->setText(c);
            panel.resultsView()->viewport()->repaint();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  single \"%s\": %.1f ms (target %.0f ms, %.2fx); LIKE scan %.1f ms\n",
                    qPrintable(c), median(times), kShortTargetMs, median(times) / kShortTargetMs,
                    scanMs(raw, c));
    }
    sqlite3_close(raw);
    // TOVI_BENCH_SHOT=file.png keeps a picture of the results for a look.
    if (const QString shot = qEnvironmentVariable("TOVI_BENCH_SHOT"); !shot.isEmpty()) {
        field->setText(QStringLiteral("火锅"));
        panel.grab().save(shot);
    }

    // Signing out empties the cache, index and all.
    QElapsedTimer clear;
    clear.start();
    const int cleared = LocalDB::instance().clearAllMessages();
    std::printf("clearing all %d messages with their index: %.0f ms\n", cleared,
                double(clear.nsecsElapsed()) / 1e6);
    return 0;
}

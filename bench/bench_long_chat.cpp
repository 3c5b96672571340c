// A chat of 100,000 messages on the dev server, read in the chat screen from
// the newest to the first one by scrolling up without pause: the time to the
// top (budget 60 s), the time per 30-message page after 1,000, 10,000, 50,000
// and 90,000 messages paged (flat within 1.5× of the first), and this
// process's resident memory at the top, read from /proc (budget 150 MB).
// Then, in a chat opened afresh on an empty cache, the time a jump to the
// first message takes (under the same 60 s; its progress line shows
// meanwhile) and whether it lands there.
//
// The messages are written into the server's database while it is stopped
// (posting 100,000 of them one by one would take minutes), a second apart as
// in a chat of real people: pages go by whole seconds and send the cursor's
// second again, so denser messages make every page bring fewer new ones
// (TOVI_BENCH_SPACING_MS sets the spacing; at 100 ms a page brings about 20).

#include "bench_support.h"
#include "dev_server.h"
#include "pages/desktop/chat_jump_line.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/chat_session.h"
#include "state/message_store.h"
#include "test_server_client.h"
#include "widgets/timeline_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <vector>

#include <sqlite3.h>

namespace {

constexpr int kMessages = 100'000;
constexpr double kTopBudgetS = 60;
constexpr double kMemoryBudgetMb = 150;

double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

// Copies of the chat's one message, older than it, in one transaction.
bool fillChat(const QString &dbPath, qint64 newestAt, qint64 spacingMs) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO messages(chat_key, chat_type, from_user, to_user, "
                                  "kind, content, created_at) SELECT chat_key, chat_type, "
                                  "CASE WHEN ?3 THEN from_user ELSE to_user END, CASE WHEN ?3 "
                                  "THEN to_user ELSE from_user END, kind, ?1, ?2 FROM messages "
                                  "WHERE id = (SELECT MIN(id) FROM messages)",
                                  -1, &st, nullptr) == SQLITE_OK;
    static const char *const kPhrases[] = {
        "好的", "明天下午三点在老地方见，别忘了带上资料", "收到，谢谢！",
        "这个方案我看了一下，整体没有问题，细节我们周一再对一遍", "哈哈哈哈 😂 太好笑了"};
    for (int i = 0; ok && i < kMessages; ++i) {
        const QByteArray text = QByteArray(kPhrases[i % 5]) + ' ' + QByteArray::number(i);
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, newestAt - 1000 - qint64(kMessages - i) * spacingMs);
        sqlite3_bind_int(st, 3, i % 3 != 0);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVI_AUDIO", "test");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TOVI_DATA_HOME", dir.path().toUtf8());
    LocalDB::instance().setDirectoryForTests(dir.path());
    ImageCache::instance().setDiskFolderForTests(dir.path() + QStringLiteral("/images"));
    TokenStore::setKeychainEnabledForTests(false);

    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "no dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    ServerTestUser me(server, QStringLiteral("13500000001"));
    ServerTestUser peer(server, QStringLiteral("13500000002"));
    const ServerReply first = peer.call("POST", QStringLiteral("/messages"),
                                        QJsonObject{{"chat_type", 1},
                                                    {"receiver_id", me.id},
                                                    {"msg_type", "text"},
                                                    {"content", "最新的一条"}});
    if (!first.ok()) {
        std::fprintf(stderr, "no first message\n");
        return 1;
    }
    const qint64 newestAt = qint64(first.obj().value("created_at").toDouble());
    server.stop();
    QElapsedTimer fill;
    fill.start();
    const qint64 spacing = qEnvironmentVariableIntValue("TOVI_BENCH_SPACING_MS") > 0
                               ? qEnvironmentVariableIntValue("TOVI_BENCH_SPACING_MS")
                               : 1000;
    if (!fillChat(server.dataDir() + QStringLiteral("/tovi-devserver.db"), newestAt, spacing) ||
        !server.restart()) {
        std::fprintf(stderr, "could not fill the chat\n");
        return 1;
    }
    std::printf("%d messages %lld ms apart written in %.1f s\n", kMessages,
                static_cast<long long>(spacing), fill.nsecsElapsed() / 1e9);

    AppConfig::instance().setServerUrl(server.baseUrl());
    bench::run(TokenStore::save(me.token, me.id));
    ConversationItem item;
    item.id = ConversationItem::p2pKey(peer.id);
    item.kind = QStringLiteral("p2p");
    item.peerId = peer.id;
    item.name = QStringLiteral("对方");
    DesktopChatArea area(item);
    DesktopChatAreaView view(&area);
    view.resize(800, 900);
    view.show();
    area.open();
    TimelineView *timeline = view.timeline();
    QScrollBar *bar = timeline->verticalScrollBar();
    QElapsedTimer opening;
    opening.start();
    while ((area.loading() || area.messages().size() < 2) && opening.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double startMb = residentMb();

    // Scrolling up without pause: at the top every turn, a frame painted each.
    std::map<int, std::vector<double>> pageMs;  // by messages paged before it
    int paged = int(area.messages().size());
    int pages = 0;
    QElapsedTimer total;
    total.start();
    QElapsedTimer page;
    page.start();
    int lastRequests = area.session()->historyRequests();
    while ((area.hasMore() || area.loading()) && total.elapsed() < 300'000) {
        bar->setValue(0);
        area.onScroll();
        timeline->viewport()->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int requests = area.session()->historyRequests();
        if (requests != lastRequests && !area.loading()) {
            lastRequests = requests;
            const double ms = page.nsecsElapsed() / 1e6;
            page.restart();
            for (const int mark : {1000, 10000, 50000, 90000}) {
                if (paged >= mark && paged < mark + 1000) {
                    pageMs[mark].push_back(ms);
                }
            }
            // The oldest held tells how far back the user is.
            const QString oldest = area.messages().last().content.value_or(QString());
            paged = kMessages - oldest.section(QLatin1Char(' '), -1).toInt();
            ++pages;
        }
    }
    const double topS = total.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    const double topMb = residentMb();
    const bool reached = area.messages().last().content.value_or(QString()).endsWith(" 0");
    std::printf(
        "to the top of %d messages: %.1f s, %d pages (%.1f ms a page; budget %.0f s, "
        "ratio %.2f); the first message reached: %s\n",
        kMessages + 1, topS, pages, topS * 1000 / std::max(1, pages), kTopBudgetS,
        topS / kTopBudgetS, reached ? "yes" : "NO");
    double firstPage = 0;
    for (const auto &[mark, ms] : pageMs) {
        const double m = bench::median(ms);
        if (firstPage == 0) {
            firstPage = m;
        }
        std::printf("a page after %d paged: %.2f ms (%.2f× the first; budget 1.5×)\n", mark, m,
                    m / firstPage);
    }
    std::printf(
        "resident memory: %.1f MB open, %.1f MB at the top (budget %.0f MB, ratio %.2f); "
        "%lld messages held, %d shown\n",
        startMb, topMb, kMemoryBudgetMb, topMb / kMemoryBudgetMb,
        static_cast<long long>(area.messages().size()), timeline->count());

    // The jump, from the newest page of a chat opened again with an empty cache.
    MessageStore::instance().clearAll();
    DesktopChatArea jumpArea(item);
    DesktopChatAreaView jumpView(&jumpArea);
    jumpView.resize(800, 900);
    jumpView.show();
    jumpArea.open();
    opening.restart();
    while ((jumpArea.loading() || jumpArea.messages().size() < 2) && opening.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    double firstProgressMs = -1;
    int progressLines = 0;
    QElapsedTimer jumpTime;
    QObject::connect(&jumpArea, &DesktopChatArea::jumpProgress, &jumpArea, [&](int) {
        if (firstProgressMs < 0) {
            firstProgressMs = jumpTime.nsecsElapsed() / 1e6;
        }
        progressLines += jumpView.jumpLine()->isVisible() ? 1 : 0;
    });
    jumpTime.start();
    jumpView.jumpTo(std::nullopt);
    while (jumpArea.jumping() && jumpTime.elapsed() < 300'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double jumpS = jumpTime.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    const bool landed =
        !jumpArea.messages().isEmpty() &&
        jumpArea.messages().last().content.value_or(QString()).endsWith(QStringLiteral(" 0"));
    std::printf(
        "jump to the first of %d messages: %.1f s (budget %.0f s, ratio %.2f); progress first "
        "shown after %.0f ms, %d updates; landed on the first: %s\n",
        kMessages + 1, jumpS, kTopBudgetS, jumpS / kTopBudgetS, firstProgressMs, progressLines,
        landed ? "yes" : "NO");
    return reached && landed ? 0 : 1;
}

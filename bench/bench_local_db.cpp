// Cache database figures: batched message upserts against raw sqlite3 inserts
// of the same rows in the same transactions, the newest page of a large cache,
// the whole conversation list, and the open (with its quick check) of a large file.

#include "bench_support.h"
#include "services/local_db.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

using bench::median;

constexpr int kMessages = 10'000;
constexpr int kPage = 30;
constexpr int kRuns = 7;
constexpr int kLargeCache = 100'000;
constexpr int kLargeConversations = 200;
constexpr int kConversations = 1'000;

const char *kSchema =
    "CREATE TABLE messages (id TEXT PRIMARY KEY, client_msg_id TEXT, "
    "conversation_id TEXT NOT NULL, from_user TEXT NOT NULL, to_user TEXT, group_id TEXT, "
    "kind TEXT NOT NULL, content TEXT, media_url TEXT, meta TEXT, "
    "status INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, "
    "recalled INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, "
    "read_by_peer INTEGER NOT NULL DEFAULT 0, read_count INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX idx_msg_conv_time ON messages(conversation_id, created_at);";

QList<Message::Row> makeMessages(int n, int conversations, quint32 seed) {
    QRandomGenerator rng(seed);
    static const QString phrases[] = {
        QStringLiteral("好的，明天见"),
        QStringLiteral("我到楼下了，你下来吧"),
        QStringLiteral("这个周末一起去爬山吗？天气预报说是晴天"),
        QStringLiteral("收到 👍"),
        QStringLiteral("会议改到下午三点，记得带上报告"),
    };
    QList<Message::Row> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message::Row r;
        r.id = QStringLiteral("msg-%1-%2").arg(seed).arg(i, 8, 10, QLatin1Char('0'));
        r.clientMsgId = QStringLiteral("c0ffee%1-4a5b-8c9d-%2").arg(i).arg(rng.generate());
        r.conversationId = QStringLiteral("p2p:u1:u%1").arg(i % conversations);
        r.fromUser = (i % 2) ? QStringLiteral("u1") : QStringLiteral("u%1").arg(i % conversations);
        r.toUser = (i % 2) ? QStringLiteral("u%1").arg(i % conversations) : QStringLiteral("u1");
        r.kind = QStringLiteral("text");
        r.content = phrases[rng.bounded(5)];
        r.createdAt = 1'700'000'000'000LL + i * 1000;
        r.readByPeer = i % 3 == 0;
        rows.append(std::move(r));
    }
    return rows;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// The same rows through plain sqlite3: UTF-8 encoded beforehand (not timed),
// one prepared plain INSERT, one transaction per page.
double rawInsertMs(const QString &dir, const QList<Message::Row> &rows) {
    struct Encoded {
        QByteArray id, cid, conv, from, to, kind, content;
        qint64 createdAt;
        int readByPeer;
    };
    std::vector<Encoded> enc;
    enc.reserve(rows.size());
    for (const auto &r : rows) {
        enc.push_back({r.id.toUtf8(), r.clientMsgId->toUtf8(), r.conversationId.toUtf8(),
                       r.fromUser.toUtf8(), r.toUser->toUtf8(), r.kind.toUtf8(),
                       r.content->toUtf8(), r.createdAt, r.readByPeer});
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2((dir + QStringLiteral("/raw.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messages (id, client_msg_id, conversation_id, from_user, "
                       "to_user, group_id, kind, content, media_url, meta, status, created_at, "
                       "recalled, deleted, read_by_peer, read_count) VALUES "
                       "(?, ?, ?, ?, ?, NULL, ?, ?, NULL, NULL, 1, ?, 0, 0, ?, 0)",
                       -1, &ins, nullptr);
    auto text = [&](int i, const QByteArray &b) {
        sqlite3_bind_text(ins, i, b.constData(), static_cast<int>(b.size()), SQLITE_STATIC);
    };
    QElapsedTimer t;
    t.start();
    for (size_t start = 0; start < enc.size(); start += kPage) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = start; i < std::min(enc.size(), start + kPage); ++i) {
            const Encoded &e = enc[i];
            text(1, e.id);
            text(2, e.cid);
            text(3, e.conv);
            text(4, e.from);
            text(5, e.to);
            text(6, e.kind);
            text(7, e.content);
            sqlite3_bind_int64(ins, 8, e.createdAt);
            sqlite3_bind_int(ins, 9, e.readByPeer);
            if (sqlite3_step(ins) != SQLITE_DONE) {
                std::fprintf(stderr, "raw insert failed: %s\n", sqlite3_errmsg(db));
            }
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(ins);
    sqlite3_close_v2(db);
    return ms;
}

double localDbUpsertMs(const QList<Message::Row> &rows) {
    LocalDB &db = LocalDB::instance();
    db.listConversations();  // open and create before timing, as the app has at start
    QElapsedTimer t;
    t.start();
    for (qsizetype start = 0; start < rows.size(); start += kPage) {
        if (!db.upsertMessages(rows.mid(start, kPage))) {
            std::fprintf(stderr, "upsert failed\n");
        }
    }
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    LocalDB &db = LocalDB::instance();

    // 1. 10,000 messages in pages of 30, one transaction per page.
    const auto rows = makeMessages(kMessages, 50, 1);
    std::vector<double> ours, raw;
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir a, b;
        db.setDirectoryForTests(a.path());
        ours.push_back(localDbUpsertMs(rows));
        db.closeForTests();
        raw.push_back(rawInsertMs(b.path(), rows));
    }
    const double oursMs = median(ours), rawMs = median(raw);
    std::printf(
        "upsert %d messages, pages of %d: LocalDB %.1f ms, raw sqlite3 %.1f ms, "
        "ratio %.2fx (targets: <= 300 ms, <= 1.5x)\n",
        kMessages, kPage, oursMs, rawMs, oursMs / rawMs);

    // The same upserts over rows already cached (the merge path).
    {
        QTemporaryDir a;
        db.setDirectoryForTests(a.path());
        localDbUpsertMs(rows);
        std::vector<double> again;
        for (int run = 0; run < kRuns; ++run) {
            again.push_back(localDbUpsertMs(rows));
        }
        std::printf("re-upsert %d cached messages (merge): %.1f ms\n", kMessages, median(again));
        db.closeForTests();
    }

    // 2. The newest page of a 100,000-message cache, and the conversation list.
    QTemporaryDir big;
    db.setDirectoryForTests(big.path());
    {
        const auto many = makeMessages(kLargeCache, kLargeConversations, 2);
        for (qsizetype start = 0; start < many.size(); start += 1000) {
            db.upsertMessages(many.mid(start, 1000));
        }
        QList<ConversationItem::Row> convs;
        for (int i = 0; i < kConversations; ++i) {
            ConversationItem c;
            c.id = QStringLiteral("p2p:u1:u%1").arg(i);
            c.peerId = QStringLiteral("u%1").arg(i);
            c.name = QStringLiteral("联系人%1").arg(i);
            c.avatar = QStringLiteral("/uploads/avatar/%1.png").arg(i);
            c.lastMessage = QStringLiteral("这个周末一起去爬山吗？");
            c.lastTime = c.sortTime = 1'700'000'000'000LL + (i * 7919) % 100'000;
            c.unread = i % 5;
            c.pinned = i % 97 == 0;
            c.lastSenderId = QStringLiteral("u1");
            c.lastReadByPeer = i % 2 == 0;
            c.lastMessageId = QStringLiteral("m%1").arg(i);
            convs.append(c.toRow());
        }
        db.upsertConversations(convs);
    }
    db.closeForTests();

    QElapsedTimer t;
    t.start();
    db.listConversations();  // first call opens: quick check of the whole file
    const double openMs = t.nsecsElapsed() / 1e6;
    std::printf("open a %d-message cache (with quick_check): %.1f ms\n", kLargeCache, openMs);

    QRandomGenerator rng(7);
    std::vector<double> page;
    size_t got = 0;
    for (int i = 0; i < 2000; ++i) {
        const QString key = QStringLiteral("p2p:u1:u%1").arg(rng.bounded(kLargeConversations));
        t.restart();
        got += db.messagesForConversation(key).size();
        page.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf(
        "messagesForConversation (newest 50 of %d): median %.3f ms, p99 %.3f ms, "
        "%.1f rows per call (target <= 2 ms)\n",
        kLargeCache, median(page), percentile(page, 0.99), double(got) / page.size());

    std::vector<double> list;
    qsizetype listed = 0;
    for (int i = 0; i < 300; ++i) {
        t.restart();
        listed = db.listConversations().size();
        list.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("listConversations (%lld rows): median %.3f ms, p99 %.3f ms (target <= 10 ms)\n",
                static_cast<long long>(listed), median(list), percentile(list, 0.99));
    db.closeForTests();
    return 0;
}

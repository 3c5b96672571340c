// Outbox figure: 1,000 text messages typed while the server could not be
// reached go out once it answers again, one at a time in typing order, on the
// dev server (target ≤ 2 s from pump() until nothing is left to send), against
// the same 1,000 POST /messages sent back to back through MessageService::send
// without the outbox. After each run the receiver's history must hold every
// message exactly once, in typing order.

#include "bench_support.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "state/message_store.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kMessages = 1'000;
constexpr int kRounds = 5;
constexpr double kTargetMs = 2000;

struct User {
    QString id;
    QString token;
};

// Runs a task to its end in a real event loop; nullopt when it failed.
template <typename T>
std::optional<T> await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::optional<T> out;
    task.then(
        [&](const T &v) {
            out = v;
            done = true;
            loop.quit();
        },
        [&](const std::exception &e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            done = true;
            loop.quit();
        });
    if (!done) {
        loop.exec();
    }
    return out;
}

// Waits in an event loop until `ready` holds, looking every few milliseconds
// (setup only, never timed).
bool waitUntil(const std::function<bool()> &ready, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::optional<User> signIn(const QString &phone) {
    const auto answer = await(ApiClient::instance().post(
        QStringLiteral("/auth/login-sms"),
        QJsonValue(QJsonObject{{"phone", phone}, {"code", DevServer::smsCode()}})));
    if (!answer) {
        return std::nullopt;
    }
    User u;
    u.token = answer->toObject().value("token").toString();
    u.id = answer->toObject().value("user").toObject().value("id").toVariant().toString();
    if (u.token.isEmpty() || u.id.isEmpty()) {
        return std::nullopt;
    }
    return u;
}

void useAccount(const User &u) {
    bench::run(TokenStore::save(u.token, u.id));
}

// A loopback address where nothing listens: connections are refused at once.
QUrl closedServer() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// 137 1000 RRRN: user N of round R.
QString phone(int round, int n) {
    return QStringLiteral("1371000") + QString::number(round * 10 + n).rightJustified(4, u'0');
}

QString textOf(int n) {
    return QStringLiteral("消息 %1").arg(n);
}

// The reader's history with `peer` from the server, paged back 100 at a time,
// checked: every one of the kMessages texts exactly once, in typing order
// (the server's order: time, then id). Empty when it holds; else what is wrong.
QString checkHistory(const User &reader, const QString &peer) {
    useAccount(reader);
    QHash<QString, QJsonObject> byId;
    std::optional<qint64> before;
    for (;;) {
        QVariantMap q{{"chat_type", 1}, {"peer_id", peer}, {"limit", 100}};
        if (before) {
            // A bound in milliseconds is exact ("<"): one past the oldest seen,
            // so messages sharing its millisecond are not skipped.
            q.insert("before", *before + 1);
        }
        const auto page = await(ApiClient::instance().get(QStringLiteral("/messages"), q));
        if (!page) {
            return QStringLiteral("history request failed");
        }
        const QJsonArray list = page->toArray();
        int added = 0;
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("id").toVariant().toString();
            const qint64 at = o.value("created_at").toVariant().toLongLong();
            if (!byId.contains(id)) {
                byId.insert(id, o);
                ++added;
            }
            before = before ? std::min(*before, at) : at;
        }
        if (list.size() < 100 || added == 0) {
            break;
        }
    }
    std::vector<QJsonObject> all(byId.cbegin(), byId.cend());
    std::sort(all.begin(), all.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const qint64 ta = a.value("created_at").toVariant().toLongLong();
        const qint64 tb = b.value("created_at").toVariant().toLongLong();
        if (ta != tb) {
            return ta < tb;
        }
        return a.value("id").toVariant().toLongLong() < b.value("id").toVariant().toLongLong();
    });
    if (all.size() != size_t(kMessages)) {
        return QStringLiteral("%1 messages on the server, expected %2")
            .arg(all.size())
            .arg(kMessages);
    }
    for (int i = 0; i < kMessages; ++i) {
        const QString content = all[size_t(i)].value("content").toString();
        if (content != textOf(i)) {
            return QStringLiteral("message %1 in the server's order is \"%2\"").arg(i).arg(content);
        }
    }
    return {};
}

QCoro::Task<int> sendAll(QString target) {
    int sent = 0;
    for (int i = 0; i < kMessages; ++i) {
        SendOptions opts;
        opts.clientMsgId = MessageService::newClientMsgId();
        const QJsonObject answer = co_await MessageService::send(textOf(i), QStringLiteral("text"),
                                                                 target, std::move(opts));
        if (!answer.value("id").toVariant().toString().isEmpty()) {
            ++sent;
        }
    }
    co_return sent;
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
    auto useServer = [](const QUrl &url) {
        AppConfig::instance().setServerUrl(url);
        ApiClient::instance().resetForTests();
    };
    useServer(server.baseUrl());
    const ApiTimings apiTimings = ApiClient::timings();
    MessageStore &store = MessageStore::instance();

    std::vector<double> outboxMs, directMs;
    for (int r = 0; r < kRounds; ++r) {
        // Fresh users each round: A writes to B through the outbox, to C directly.
        const auto a = signIn(phone(r, 1));
        const auto b = signIn(phone(r, 2));
        const auto c = signIn(phone(r, 3));
        if (!a || !b || !c) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        useAccount(*a);

        // ---- the outbox: typed offline ----
        store.resetForTests();
        store.timings().retryAfter = std::chrono::hours(1);  // no retries while offline
        ApiClient::timings().maxRetries = 0;  // the first attempt finds no network at once
        useServer(closedServer());
        const QString key = QStringLiteral("p2p:") + b->id;
        const qint64 typedAt = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < kMessages; ++i) {
            Message m;
            const QString cid = MessageService::newClientMsgId();
            m.id = QStringLiteral("tmp_") + cid;
            m.clientMsgId = cid;
            m.conversationId = key;
            m.status = Message::Sending;
            m.fromUser = a->id;
            m.toUser = b->id;
            m.kind = QStringLiteral("text");
            m.content = textOf(i);
            m.createdAt = typedAt + i;
            store.enqueue(m, b->id, false);
        }
        if (!waitUntil([&] { return !store.sending(); }, 10'000)) {
            std::fprintf(stderr, "the offline attempt did not end\n");
            return 1;
        }
        const QList<Message> waiting = store.unsent(key);
        const bool allWaiting = std::all_of(waiting.cbegin(), waiting.cend(), [](const Message &m) {
            return m.status == Message::Sending;
        });
        if (store.unsentCount() != kMessages || waiting.size() != kMessages || !allWaiting) {
            std::fprintf(stderr, "offline: %d unsent (%lld of the chat), expected %d waiting\n",
                         store.unsentCount(), static_cast<long long>(waiting.size()), kMessages);
            return 1;
        }

        // ---- the connection returns ----
        ApiClient::timings() = apiTimings;
        useServer(server.baseUrl());
        int sent = 0;
        int refused = 0;
        QEventLoop loop;
        std::function<void()> check = [&] {
            if (store.unsentCount() == 0 && !store.sending()) {
                loop.quit();
            } else {
                QTimer::singleShot(0, &loop, check);
            }
        };
        QObject::connect(&store, &MessageStore::sent, &loop, [&] {
            ++sent;
            if (store.unsentCount() == 0) {
                // sending() turns false when the run returns, after this signal.
                QTimer::singleShot(0, &loop, check);
            }
        });
        QObject::connect(&store, &MessageStore::refused, &loop,
                         [&](const QString &, const QString &, const QString &error) {
                             ++refused;
                             std::fprintf(stderr, "refused: %s\n", qPrintable(error));
                             loop.quit();
                         });
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        store.pump();
        loop.exec();
        store.flush();  // the last confirmed message into the cache
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (sent != kMessages || refused != 0 || store.unsentCount() != 0 || store.sending()) {
            std::fprintf(stderr, "outbox: %d sent, %d refused, %d left\n", sent, refused,
                         store.unsentCount());
            return 1;
        }
        if (const QString wrong = checkHistory(*b, a->id); !wrong.isEmpty()) {
            std::fprintf(stderr, "outbox, B's history: %s\n", qPrintable(wrong));
            return 1;
        }

        // ---- baseline: the same sends back to back, no outbox ----
        useAccount(*a);
        t.restart();
        const std::optional<int> direct = await(sendAll(c->id));
        const double directRun = double(t.nsecsElapsed()) / 1e6;
        if (direct.value_or(0) != kMessages) {
            std::fprintf(stderr, "direct sends: %d of %d\n", direct.value_or(0), kMessages);
            return 1;
        }
        if (const QString wrong = checkHistory(*c, a->id); !wrong.isEmpty()) {
            std::fprintf(stderr, "direct, C's history: %s\n", qPrintable(wrong));
            return 1;
        }
        outboxMs.push_back(ms);
        directMs.push_back(directRun);
        std::printf("round %d: outbox %.1f ms, direct sends %.1f ms\n", r + 1, ms, directRun);
    }

    // The outbox's own cache work per confirmed message, without the network:
    // its entry removed, the stored message queued and written in a
    // transaction of its own (each answer arrives in a turn of its own).
    double localMs = 0;
    {
        LocalDB &db = LocalDB::instance();
        QStringList cids;
        for (int i = 0; i < kMessages; ++i) {
            LocalDB::OutboxRow row;
            row.clientMsgId = MessageService::newClientMsgId();
            row.owner = QStringLiteral("local");
            row.conversationId = QStringLiteral("p2p:local");
            row.body = QStringLiteral("{}");
            db.putOutbox(row);
            cids << row.clientMsgId;
        }
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kMessages; ++i) {
            Message m;
            m.id = QString::number(9'000'000 + i);
            m.clientMsgId = cids[i];
            m.conversationId = QStringLiteral("p2p:local");
            m.fromUser = QStringLiteral("1");
            m.toUser = QStringLiteral("2");
            m.content = textOf(i);
            m.createdAt = at + i;
            db.removeOutbox(cids[i]);
            store.put(m);
            store.flush();
        }
        localMs = double(t.nsecsElapsed()) / 1e6;
    }

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double om = median(outboxMs);
    const double dm = median(directMs);
    const auto [olo, ohi] = std::minmax_element(outboxMs.begin(), outboxMs.end());
    const auto [dlo, dhi] = std::minmax_element(directMs.begin(), directMs.end());
    std::printf(
        "outbox of %d text messages flushed after the connection returns, in order, each "
        "verified on the server once (median of %d, %.1f-%.1f): %.1f ms (target %.0f, %.2fx "
        "of it)\n",
        kMessages, kRounds, *olo, *ohi, om, kTargetMs, om / kTargetMs);
    std::printf(
        "baseline, the same %d POST /messages back to back (MessageService::send; median, "
        "%.1f-%.1f): %.1f ms; ratio %.2fx\n",
        kMessages, *dlo, *dhi, dm, om / dm);
    std::printf(
        "  the outbox's cache work alone (%d x entry removed + message written, one "
        "transaction each): %.1f ms\n",
        kMessages, localMs);
    return 0;
}

// The real program killed with SIGKILL at random moments while another user
// sends it a steady burst of messages: every start opens its cache (or sets a
// damaged one aside and starts a fresh one), and once the chat is opened and
// paged, every message the server holds is there, once, with its text.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "models/conversation_item.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/chat_session.h"
#include "state/message_store.h"

#include <sqlite3.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

constexpr int kKills = 50;
// Before these starts the test itself damages the file, as a failing disk or a
// stray program might: once its header, once its pages.
constexpr int kHeaderDamagedRun = 17;
constexpr int kPagesDamagedRun = 34;

void checkpoint(const QString &file) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

// Overwrites the file's header (no longer a database) or everything after its
// first page (the tables' pages).
bool damage(const QString &file, bool header) {
    checkpoint(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 3 * 4096) {
        return false;
    }
    if (header) {
        return f.write(QByteArray(100, 'x')) == 100;
    }
    const qint64 rest = f.size() - 4096;
    return f.seek(4096) && f.write(QByteArray(rest, char(0xA5))) == rest;
}

// The start-up time the program spent opening its cache, from its log line.
int openMs(const QByteArray &log) {
    const QByteArray key = "[db] cache opened in ";
    const qsizetype at = log.indexOf(key);
    return at < 0 ? -1 : log.mid(at + key.size(), 12).split(' ').value(0).toInt();
}

// Posts one text from `sender` to `peer` every `interval` without waiting for
// the answers, and remembers which ones the server accepted. While the server
// is slow to answer, at most a few are on their way, as from a person's phone:
// a backlog of several seconds answered at once could put more messages in
// one second than the largest history page holds (the message store test
// covers dense seconds on its own).
class Burst : public QObject {
    static constexpr int kMostInFlight = 4;

public:
    Burst(const DevServer &server, ServerTestUser &sender, const QString &peer)
        : url_(server.restBase().toString() + QStringLiteral("/messages"))
        , token_(sender.token)
        , peer_(peer) {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { _post(); });
    }
    void start(std::chrono::milliseconds interval) { timer_.start(interval); }
    void stop() { timer_.stop(); }
    bool idle() const { return inFlight_ == 0; }
    int accepted() const { return int(accepted_.size()); }
    int failed() const { return failed_; }

private:
    void _post() {
        if (inFlight_ >= kMostInFlight) {
            return;
        }
        QNetworkRequest req{QUrl(url_)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("Authorization", "Bearer " + token_.toLatin1());
        const QJsonObject body{{"chat_type", 1},
                               {"receiver_id", peer_},
                               {"msg_type", "text"},
                               {"content", QStringLiteral("连发第%1条").arg(++sent_)}};
        QNetworkReply *reply = nam_.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
        ++inFlight_;
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
            --inFlight_;
            const QJsonObject env = QJsonDocument::fromJson(reply->readAll()).object();
            const QString id = env.value("data").toObject().value("id").toVariant().toString();
            if (env.value("code").toInt(-1) == 0 && !id.isEmpty()) {
                accepted_.insert(id);
            } else {
                ++failed_;
            }
            reply->deleteLater();
        });
    }

    QNetworkAccessManager nam_;
    QTimer timer_;
    QString url_;
    QString token_;
    QString peer_;
    int sent_ = 0;
    int inFlight_ = 0;
    int failed_ = 0;
    QSet<QString> accepted_;
};

// One run of the program on the offscreen platform with its own data folder.
class Client {
public:
    Client(const QString &home, const QUrl &server) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVI_DATA_HOME"), home);
        env.insert(QStringLiteral("TOVI_SERVER"), server.toString());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A killed process has no exit to report leaks at.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&proc_, &QProcess::readyReadStandardError,
                         [this] { err_ += proc_.readAllStandardError(); });
        proc_.start(QStringLiteral(TOVI_BINARY), {});
        proc_.waitForStarted(10000);
    }
    ~Client() { kill(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void kill() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
        err_ += proc_.readAllStandardError();
    }
    bool running() const { return proc_.state() == QProcess::Running; }
    int count(const char *text) const { return int(err_.count(text)); }
    const QByteArray &log() const { return err_; }

private:
    QProcess proc_;
    QByteArray err_;
};

// Every message the server holds for this chat, id to text, paged by time.
QHash<QString, QString> serverChat(ServerTestUser &user, const QString &peer) {
    QHash<QString, QString> out;
    QString before;
    for (int page = 0; page < 1000; ++page) {
        const ServerReply r = user.call(
            "GET", QStringLiteral("/messages?chat_type=1&limit=100&peer_id=") + peer + before);
        qint64 oldest = 0;
        int added = 0;
        for (const QJsonValue &v : r.list()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("id").toVariant().toString();
            if (!out.contains(id)) {
                out.insert(id, o.value("content").toString());
                ++added;
            }
            const qint64 at = o.value("created_at").toVariant().toLongLong();
            oldest = oldest == 0 ? at : qMin(oldest, at);
        }
        if (added == 0) {
            break;
        }
        // "before" takes whole seconds; a second is sent again and de-duplicated.
        before = QStringLiteral("&before=%1").arg(oldest / 1000 + 1);
    }
    return out;
}

// What the cache file holds for the chat, read with SQLite itself.
QHash<QString, QString> cachedRows(const QString &file) {
    QHash<QString, QString> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, content FROM messages WHERE deleted = 0", -1, &st,
                           nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            out.insert(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

int median(QList<int> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

}  // namespace

class TestClientKill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedDuringABurstLosesNothing();
};

void TestClientKill::killedDuringABurstLosesNothing() {
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ServerTestUser me(server, QStringLiteral("13900009001"));
    ServerTestUser peer(server, QStringLiteral("13900009002"));
    QVERIFY(!me.token.isEmpty() && !peer.token.isEmpty());

    // The program finds a saved session in its preferences, as after a sign-in
    // without a keyring.
    QTemporaryDir home;
    qputenv("TOVI_DATA_HOME", home.path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    bool saved = false;
    TokenStore::save(me.token, me.id).then([&] { saved = true; });
    QTRY_VERIFY(saved);
    const QString cacheFile = AppPaths::documentsDir() + QLatin1Char('/') + LocalDB::kFileName;

    Burst burst(server, peer, me.id);
    burst.start(std::chrono::milliseconds(40));
    QElapsedTimer total;
    total.start();
    auto *rng = QRandomGenerator::global();
    int connectedKills = 0;
    QList<int> openTimes;
    for (int run = 0; run < kKills; ++run) {
        const bool damaged = run == kHeaderDamagedRun || run == kPagesDamagedRun;
        if (damaged) {
            QVERIFY(damage(cacheFile, run == kHeaderDamagedRun));
        }
        Client client(home.path(), server.baseUrl());
        QTRY_VERIFY2_WITH_TIMEOUT(client.count("[db] cache opened") == 1 || !client.running(),
                                  qPrintable(QString::fromUtf8(client.log())), 30000);
        QVERIFY2(client.running(), client.log().constData());
        openTimes << openMs(client.log());
        // Either anywhere in the first second and a half after the cache opened
        // (start-up, list refresh, socket opening), or while messages arrive.
        if (run % 2 == 0) {
            QTest::qWait(int(rng->bounded(1500)));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(client.count("[ws] connected") > 0, 30000);
            QTest::qWait(int(rng->bounded(600)));
            ++connectedKills;
        }
        client.kill();
        // A kill never damages the cache; a damaged one is set aside once, with
        // one line, and the start goes on with a fresh one.
        QVERIFY2(client.count("[db] damaged cache set aside (") == (damaged ? 1 : 0),
                 client.log().constData());
        QVERIFY2(client.count("[db] ") == (damaged ? 2 : 1), client.log().constData());
    }
    burst.stop();
    const QStringList setAside =
        QDir(AppPaths::documentsDir())
            .entryList({LocalDB::kFileName + QStringLiteral(".damaged-*")}, QDir::Files);
    QCOMPARE(setAside.filter(QRegularExpression(QStringLiteral("\\d$"))).size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(burst.idle(), 15000);
    QCOMPARE(burst.failed(), 0);
    QVERIFY(burst.accepted() > kKills);

    // The cache file the last kill left is a database SQLite accepts whole.
    {
        sqlite3 *db = nullptr;
        QCOMPARE(
            sqlite3_open_v2(cacheFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                 QStringLiteral("ok"));
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }

    // What the cache holds is what the server holds, text for text.
    const QHash<QString, QString> onServer = serverChat(me, peer.id);
    QCOMPARE(onServer.size(), burst.accepted());
    const QHash<QString, QString> cached = cachedRows(cacheFile);
    QVERIFY(!cached.isEmpty());
    for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
        QVERIFY2(onServer.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The next start, in this process: open the chat the way the list names it
    // and page back to its beginning.
    AppConfig::instance().setServerUrl(server.baseUrl());
    LocalDB::instance().setDirectoryForTests(AppPaths::documentsDir());
    MessageStore::instance().resetForTests();
    ConversationItem item;
    for (const QJsonValue &v : me.call("GET", QStringLiteral("/conversations")).list()) {
        const ConversationItem c = ConversationItem::fromJson(v.toObject());
        if (c.peerId == peer.id) {
            item = c;
        }
    }
    QVERIFY(!item.id.isEmpty());
    const QString myId = me.id;
    ChatSession chat(item, nullptr, [myId] { return myId; });
    chat.open();
    chat.loadCached();
    // What the chat showed at any point: it keeps only a window of messages
    // in memory at once, here smaller than the burst, as in a long run.
    ChatSession::setWindowForTests(600);
    QHash<QString, QString> shown;
    auto load = [&chat, &shown](std::optional<qint64> before) {
        bool done = false;
        chat.loadHistory(before).then([&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QSet<QString> held;
        for (const Message &m : chat.messages()) {
            QVERIFY2(!held.contains(m.id), qPrintable(QStringLiteral("twice: ") + m.id));
            held.insert(m.id);
            shown.insert(m.id, m.content.value_or(QString()));
        }
    };
    load(std::nullopt);
    for (int page = 0; chat.hasMore() && page < 500; ++page) {
        load(chat.messages().last().createdAt);
    }
    QStringList missing;
    for (auto it = onServer.cbegin(); it != onServer.cend(); ++it) {
        if (shown.value(it.key()) != it.value()) {
            missing << it.value();
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 missing, e.g. %3")
                                               .arg(missing.size())
                                               .arg(onServer.size())
                                               .arg(missing.mid(0, 5).join(u' '))));
    qInfo().noquote() << "[test]" << kKills << "kills (" << connectedKills << "while connected),"
                      << burst.accepted() << "messages," << cached.size() << "cached at the end,"
                      << total.elapsed() << "ms; cache open median" << median(openTimes)
                      << "ms, longest" << *std::max_element(openTimes.cbegin(), openTimes.cend())
                      << "ms";
    chat.close();
    ChatSession::setWindowForTests(0);
}

QTEST_GUILESS_MAIN(TestClientKill)
#include "test_client_kill.moc"

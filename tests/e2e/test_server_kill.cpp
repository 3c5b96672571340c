// The server killed with SIGKILL and started again while two clients are
// signed in: this process's client core (user A) and the real program (user
// B). Both come back within the reconnection back-off and reload their lists;
// what A typed while the server was gone, or just as it died, reaches the
// server once each, in typing order, and B's cache.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "models/conversation_item.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "utils/async.h"

#include <sqlite3.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Saves a session where the program of `home` finds it at start.
void saveSession(const QString &home, const ServerTestUser &user) {
    qputenv("TOVI_DATA_HOME", home.toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    bool saved = false;
    TokenStore::save(user.token, user.id).then([&] { saved = true; });
    QTRY_VERIFY(saved);
}

// One column of the rows a query gives, read from a cache file another process
// is writing (WAL lets the reader in).
QStringList query(const QString &file, const char *sql) {
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out << QString::fromUtf8(text ? text : "");
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

}  // namespace

class TestServerKill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothClientsComeBackAndNothingTypedIsLost();
};

void TestServerKill::bothClientsComeBackAndNothingTypedIsLost() {
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    ServerTestUser a(server, QStringLiteral("13900009101"));
    ServerTestUser b(server, QStringLiteral("13900009102"));
    QVERIFY(!a.token.isEmpty() && !b.token.isEmpty());
    TokenStore::setKeychainEnabledForTests(false);

    // B: the program, with its own data folder and the production timings.
    QTemporaryDir homeB;
    saveSession(homeB.path(), b);
    const QString cacheB = AppPaths::documentsDir() + QLatin1Char('/') + LocalDB::kFileName;
    QProcess programB;
    QByteArray logB;
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVI_DATA_HOME"), homeB.path());
        env.insert(QStringLiteral("TOVI_SERVER"), server.baseUrl().toString());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        programB.setProcessEnvironment(env);
        programB.setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(&programB, &QProcess::readyReadStandardError,
                         [&] { logB += programB.readAllStandardError(); });
        programB.start(QStringLiteral(TOVI_BINARY), {});
    }
    auto stopB = qScopeGuard([&] {
        programB.terminate();
        if (!programB.waitForFinished(10000)) {
            programB.kill();
            programB.waitForFinished(5000);
        }
    });

    // A: the client core in this process, with the production back-off.
    QTemporaryDir homeA;
    saveSession(homeA.path(), a);
    AppConfig::instance().setServerUrl(server.baseUrl());
    LocalDB::instance().setDirectoryForTests(homeA.path());
    const WsTimings timings;
    WsClient::instance().setTimingsForTests(timings);
    ConversationState list;
    MessageStore::instance().bind();
    MessageStore::instance().attach(&list);
    list.bindWs();
    startDetached(WsClient::instance().connect());
    QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(logB.contains("[ws] connected"), logB.constData(), 30000);

    // A's chat with B, open, one message through before anything breaks.
    ConversationItem item;
    item.id = ConversationItem::p2pKey(b.id);
    item.peerId = b.id;
    const QString myId = a.id;
    ChatSession chat(item, nullptr, [myId] { return myId; });
    chat.open();
    chat.sendText(QStringLiteral("之前"), std::nullopt, {});
    QTRY_COMPARE_WITH_TIMEOUT(MessageStore::instance().unsentCount(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(query(cacheB, "SELECT content FROM messages").contains("之前"), 10000);

    // One text goes out as the server dies; it may or may not have been taken.
    const QList<QString> typed{"崩溃时", "离线一", "离线二", "离线三"};
    chat.sendText(typed.at(0), std::nullopt, {});
    server.crash();
    QTRY_VERIFY_WITH_TIMEOUT(WsClient::instance().state() != WsState::connected, 10000);
    for (int i = 1; i < typed.size(); ++i) {
        chat.sendText(typed.at(i), std::nullopt, {});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!MessageStore::instance().sending(), 20000);
    QVERIFY(MessageStore::instance().unsentCount() >= 3);
    for (const Message &m : chat.messages()) {
        QVERIFY(m.status != Message::Failed);
    }
    const int connectsOfB = int(logB.count("[ws] connected"));
    QSignalSpy refreshedA(&list, &ConversationState::refreshFinished);

    QVERIFY(server.restart());
    QElapsedTimer back;
    back.start();
    // The longest wait a reconnection can have, plus the start of a socket.
    const qint64 bound = std::chrono::milliseconds(timings.backoffMax).count() + 5000;
    QTRY_VERIFY_WITH_TIMEOUT(WsClient::instance().state() == WsState::connected, bound);
    const qint64 aBack = back.elapsed();
    QTRY_VERIFY2_WITH_TIMEOUT(logB.count("[ws] connected") > connectsOfB, logB.constData(),
                              bound - back.elapsed());
    const qint64 bBack = back.elapsed();
    // Both reload: A's list refreshes, B's cache gets the conversation again.
    QTRY_VERIFY_WITH_TIMEOUT(refreshedA.count() > 0, 10000);

    // The outbox goes out once the socket is back: once each, in order.
    QTRY_COMPARE_WITH_TIMEOUT(MessageStore::instance().unsentCount(), 0, 20000);
    for (const Message &m : chat.messages()) {
        QCOMPARE(m.status, int(Message::Sent));
    }
    QStringList history;
    for (const QJsonValue &v : b.call("GET", "/messages?chat_type=1&peer_id=" + a.id).list()) {
        history.prepend(v.toObject().value("content").toString());
    }
    QCOMPARE(history, (QStringList{"之前"} + typed));
    QTRY_VERIFY_WITH_TIMEOUT(list.findChat(QString(), b.id) != nullptr, 10000);
    // B received every one of them (its open socket) and cached them.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList cached = query(cacheB, "SELECT content FROM messages");
            return std::all_of(typed.cbegin(), typed.cend(),
                               [&](const QString &t) { return cached.count(t) == 1; });
        }(),
        20000);
    QTRY_COMPARE_WITH_TIMEOUT(query(cacheB, "SELECT last_message FROM conversations"),
                              QStringList{typed.last()}, 20000);
    QVERIFY2(programB.state() == QProcess::Running, logB.constData());
    qInfo().noquote() << "[test] back after the restart: A in" << aBack << "ms, B in" << bBack
                      << "ms";

    chat.close();
    bool done = false;
    WsClient::instance().disconnect().then([&] { done = true; });
    QTRY_VERIFY(done);
}

QTEST_GUILESS_MAIN(TestServerKill)
#include "test_server_kill.moc"

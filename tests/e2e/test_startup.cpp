#include "app.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/desktop_profile.h"
#include "platform/gui/app_tray.h"
#include "platform/gui/main_window.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "widgets/call_overlay.h"

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// One run of the real program on the offscreen platform, its output collected.
class Tovi {
public:
    Tovi(const QString &home, const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVI_DATA_HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each routed screen's first paint shows up on stdout.
        env.insert(QStringLiteral("TOVI_STARTUP_TRACE"), QStringLiteral("1"));
        // Nothing here talks to a server.
        env.insert(QStringLiteral("TOVI_SERVER"), QStringLiteral("http://127.0.0.1:9"));
        proc_.setProcessEnvironment(env);
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += proc_.readAllStandardOutput(); });
        QObject::connect(&proc_, &QProcess::readyReadStandardError, [this] {
            const QByteArray chunk = proc_.readAllStandardError();
            err_ += chunk;
            if (err_.contains("[app] woken") && !woken_.isValid()) {
                woken_.start();
            }
        });
        QObject::connect(&proc_, &QProcess::finished, [this] { ended_.start(); });
        proc_.start(QStringLiteral(TOVI_BINARY), args);
    }
    ~Tovi() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(5000)) {
                proc_.kill();
                proc_.waitForFinished();
            }
        }
    }
    Tovi(const Tovi &) = delete;
    Tovi &operator=(const Tovi &) = delete;

    bool painted() const { return out_.contains("[startup] paint "); }
    bool logged(const QByteArray &text) const { return err_.contains(text); }
    QByteArray log() const { return err_; }
    bool ended() const { return proc_.state() == QProcess::NotRunning; }
    int exitCode() const { return proc_.exitCode(); }
    // The shared objects the process has mapped.
    QByteArray maps() const {
        QFile f(QStringLiteral("/proc/%1/maps").arg(proc_.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Milliseconds since the process ended / since "[app] woken" was read.
    const QElapsedTimer &endedAt() const { return ended_; }
    const QElapsedTimer &wokenAt() const { return woken_; }

private:
    QProcess proc_;
    QByteArray out_;
    QByteArray err_;
    QElapsedTimer ended_;
    QElapsedTimer woken_;
};

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void secondStartWakesTheFirstAndEndsWithoutAWindow();
    void linkOfALaterStartReachesTheRunningCopy();
    void linkOfTheFirstStartIsOpened();
    void openUrlArgument_data();
    void openUrlArgument();
    void rootEndsOnSignInWithoutASession();
    void firstScreenLoadsNoCallOrMediaStack();
    void signedInRootFollowsPushTapsAndSignOut();
    // Last: it sets up the application as the program does.
    void windowTitleNamesTheAccountOnce();

private:
    std::unique_ptr<QTemporaryDir> home_;
};

void TestStartup::init() {
    home_ = std::make_unique<QTemporaryDir>();
}

void TestStartup::secondStartWakesTheFirstAndEndsWithoutAWindow() {
    Tovi first(home_->path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(first.painted(), 20000);
    QVERIFY(!first.logged("[app] woken"));

    Tovi second(home_->path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(second.ended(), 20000);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.painted());

    // The running copy polls its wake file every 500 ms; allow a little for
    // the log line to travel.
    QTRY_VERIFY_WITH_TIMEOUT(first.logged("[app] woken"), 2000);
    const qint64 latency = second.endedAt().elapsed() - first.wokenAt().elapsed();
    QVERIFY2(latency <= 500 + 300, qPrintable(QStringLiteral("woken after %1 ms").arg(latency)));
    QVERIFY(!first.ended());
}

void TestStartup::linkOfALaterStartReachesTheRunningCopy() {
    Tovi first(home_->path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(first.painted(), 20000);

    Tovi second(home_->path(), {QStringLiteral("tovi://add?xid=tv_secret5")});
    QTRY_VERIFY_WITH_TIMEOUT(second.ended(), 20000);
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.logged("[app] open url tovi://add\n"), 3000);
    QVERIFY(first.logged("[app] woken"));
    // What follows "?" may be someone's data; it is not logged.
    QVERIFY2(!first.log().contains("tv_secret5"), first.log().constData());

    // A link that is not one of ours is dropped with one line, and opens nothing.
    Tovi crafted(home_->path(), {QStringLiteral("tovi://add?uid=5&next=/etc")});
    QTRY_VERIFY_WITH_TIMEOUT(crafted.ended(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(first.logged("[app] ignored link tovi://add\n"), 3000);
    QCOMPARE(first.log().count("[app] ignored link"), 1);
    QCOMPARE(first.log().count("[app] open url"), 1);

    // A plain wake afterwards carries no link.
    Tovi third(home_->path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(third.ended(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(first.log().count("[app] woken"), 3, 3000);
    QCOMPARE(first.log().count("[app] open url"), 1);
}

void TestStartup::linkOfTheFirstStartIsOpened() {
    Tovi first(home_->path(), {QStringLiteral("tovi://user/tv12345678")});
    QTRY_VERIFY_WITH_TIMEOUT(first.logged("[app] open url tovi://user/tv12345678"), 20000);
    QVERIFY(!first.ended());
}

void TestStartup::openUrlArgument_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const QString add = QStringLiteral("tovi://add?uid=5");
    QTest::newRow("link") << QStringList{QStringLiteral("tovi"), add} << add;
    QTest::newRow("with the flag") << QStringList{QStringLiteral("--new-instance"), add} << add;
    QTest::newRow("upper-case scheme") << QStringList{QStringLiteral("TOVI://add?uid=5")} << add;
    QTest::newRow("first of two") << QStringList{add, QStringLiteral("tovi://other")} << add;
    QTest::newRow("other scheme") << QStringList{QStringLiteral("https://example.invalid/")}
                                  << QString();
    QTest::newRow("two lines") << QStringList{QStringLiteral("tovi://add\n?uid=6")} << QString();
    QTest::newRow("overlong") << QStringList{QStringLiteral("tovi://add?q=") +
                                             QString(DesktopProfile::kMaxUrlLength,
                                                     QLatin1Char('a'))}
                              << QString();
    QTest::newRow("nothing") << QStringList{QStringLiteral("tovi")} << QString();
}

void TestStartup::openUrlArgument() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(DesktopProfile::openUrlArgument(args), expected);
}

// The root object in this process, against the dev server: a fresh
// installation first, then a signed-in user.
void TestStartup::rootEndsOnSignInWithoutASession() {
    qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    TokenStore::resetMemoryForTests();
    LocalDB::instance().setDirectoryForTests(home_->path());
    ToviApp::timings().desktopSetUpLatestMs = 50;

    ToviApp app;
    app.start(
        {QStringLiteral("tovi"), QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")});
    Router *router = app.router();
    QVERIFY(app.window()->isVisible());
    // Every screen lies inside the call overlay.
    auto *overlay = qobject_cast<CallOverlay *>(app.window()->centralWidget());
    QVERIFY(overlay);
    QCOMPARE(overlay->content(), router->view());
    QCOMPARE(app.window()->windowTitle(), QStringLiteral("汀语"));
    QVERIFY(app.conversations());

    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
    QCOMPARE(router->depth(), 1);
    QCOMPARE(router->currentPage()->objectName(), QStringLiteral("loginPage"));
    // The tray comes once the sign-in screen is up.
    QTRY_VERIFY(app.tray());
    QCOMPARE(app.tray()->icon()->toolTip(), QStringLiteral("汀语"));
}

// The call stack and the players are loaded on first use, not at start.
void TestStartup::firstScreenLoadsNoCallOrMediaStack() {
    Tovi tovi(home_->path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(tovi.painted(), 20000);
    const QByteArray maps = tovi.maps();
    QVERIFY(maps.contains("libQt6Widgets"));
    for (const char *lib :
         {"libgstreamer-1.0", "libnice", "libQt6Multimedia", "libpulse", "libtovi_media"}) {
        QVERIFY2(!maps.contains(lib), lib);
    }
}

void TestStartup::signedInRootFollowsPushTapsAndSignOut() {
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    TokenStore::resetMemoryForTests();
    LocalDB::instance().setDirectoryForTests(home_->path());
    WsTimings quiet;
    quiet.backoffFirst = std::chrono::seconds(60);
    quiet.backoffMax = std::chrono::seconds(60);
    quiet.closeWait = std::chrono::milliseconds(50);
    WsClient::instance().setTimingsForTests(quiet);
    // The desktop finds no push client id; let its retries end at once.
    for (auto &w : PushService::timings().cidRetryWaits) {
        w = std::chrono::milliseconds(1);
    }

    ToviApp app;
    app.start({QStringLiteral("tovi"), QStringLiteral("--server"), server.baseUrl().toString()});
    ApiClient::instance().resetForTests();
    Router *router = app.router();
    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));

    // A new account: onboarding, then home, each without any screen asking.
    QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13912345678"), DevServer::smsCode()));
    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
    QCoro::waitFor(app.auth()->completeOnboarding());
    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
    QTRY_VERIFY(PushService::instance().cidRetryAttempts() >= 4);

    app.handlePushTap({{QStringLiteral("type"), QStringLiteral("friend_request")}});
    QCOMPARE(router->currentLocation(), QStringLiteral("/friend-requests"));
    QCOMPARE(router->depth(), 2);
    router->pop();

    QStringList rung;
    app.setIncomingCallPushHandler(
        [&rung](const QString &id, const QString &name) { rung << id << name; });
    app.handlePushTap({{QStringLiteral("type"), QStringLiteral("call_incoming")},
                       {QStringLiteral("caller_id"), 5}});
    QCOMPARE(rung, (QStringList{QStringLiteral("5"), QString()}));
    QCOMPARE(router->currentLocation(), QStringLiteral("/call/active"));
    router->pop();

    app.handlePushTap({{QStringLiteral("type"), QStringLiteral("moment_like")}});
    app.handlePushTap({});
    QCOMPARE(router->currentLocation(), QStringLiteral("/home"));
    QCOMPARE(router->depth(), 1);

    // Signing out from a pushed screen leaves only the sign-in screen.
    startDetached(router->push(QStringLiteral("/me/settings")));
    QCoro::waitFor(app.auth()->logout());
    QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
    QCOMPARE(router->depth(), 1);
    QCoro::waitFor(WsClient::instance().disconnect());
    WsClient::instance().resetForTests();
    PushService::instance().resetForTests();
}

namespace {

// The title as the desktop shows it: Qt appends the application's display
// name (when one is set) unless the title already ends with it.
QString shownTitle(const QWidget *window) {
    const QString title = window->windowTitle();
    const QString display = QGuiApplication::applicationDisplayName();
    if (display == QCoreApplication::applicationName() || title.endsWith(display)) {
        return title;
    }
    return title + QStringLiteral(" \u2014 ") + display;
}

QCoro::Task<> setNickname(QString nickname) {
    QString path = QStringLiteral("/user/me");
    QJsonValue body(QJsonObject{{QStringLiteral("nickname"), nickname}});
    co_await ApiClient::instance().patch(std::move(path), std::move(body));
}

}  // namespace

void TestStartup::windowTitleNamesTheAccountOnce() {
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    TokenStore::resetMemoryForTests();
    LocalDB::instance().setDirectoryForTests(home_->path());
    for (auto &w : PushService::timings().cidRetryWaits) {
        w = std::chrono::milliseconds(1);
    }
    ToviApp::prepareApplication(*qApp);

    ToviApp app;
    app.start({QStringLiteral("tovi"), QStringLiteral("--server"), server.baseUrl().toString()});
    ApiClient::instance().resetForTests();
    QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
    QCOMPARE(shownTitle(app.window()), QStringLiteral("汀语"));

    QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13912340000"), DevServer::smsCode()));
    QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/onboarding"));
    QCOMPARE(shownTitle(app.window()), QStringLiteral("汀语"));
    QCoro::waitFor(setNickname(QStringLiteral("林小溪")));
    QCoro::waitFor(app.auth()->refreshMe());
    QSignalSpy listed(app.conversations(), &ConversationState::refreshFinished);
    QCoro::waitFor(app.auth()->completeOnboarding());
    QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/home"));
    QCOMPARE(shownTitle(app.window()), QStringLiteral("汀语 - 林小溪"));
    // The shell's first list request ends before the session does.
    QTRY_VERIFY(listed.count() > 0);

    QCoro::waitFor(app.auth()->logout());
    QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
    QCOMPARE(shownTitle(app.window()), QStringLiteral("汀语"));
    QCoro::waitFor(WsClient::instance().disconnect());
    WsClient::instance().resetForTests();
    PushService::instance().resetForTests();
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

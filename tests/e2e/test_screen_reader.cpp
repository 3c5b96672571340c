// The real window read by a screen-reader client over AT-SPI: on a virtual
// screen, inside the test's session bus, a Python client (pyatspi) presses a
// conversation row's action and reads the opened chat's messages.

#include <QScrollBar>
#include "../integration/test_server_client.h"
#include "app.h"
#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/desktop_notify.h"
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
#include "widgets/timeline_view.h"

#include <qcoro/qcorotask.h>
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kSkipped = 77;  // SKIP_RETURN_CODE of this test
constexpr int kProbeTimeoutMs = 90000;
const char *kUnderXvfb = "TOVI_A11Y_TEST_XVFB";

bool g_skipped = false;

}  // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

private Q_SLOTS:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) {
            g_skipped = true;
            QSKIP("no session bus, so no accessibility bus");
        }
        // Asking for the address starts the accessibility bus when it is not up.
        QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.a11y.Bus"));
        bus.setTimeout(20000);
        const QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
        if (!address.isValid() || address.value().isEmpty()) {
            g_skipped = true;
            QSKIP(qPrintable(QStringLiteral("the accessibility bus does not start: ") +
                             address.error().message()));
        }
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "the window needs the virtual screen (xvfb-run)");
    }

    void pressingARowOpensTheChatAndItsMessagesAreRead() {
        home_ = std::make_unique<QTemporaryDir>();
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        LocalDB::instance().setDirectoryForTests(home_->path());
        DesktopNotify::setAttentionHook([] {});
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = std::chrono::milliseconds(1);
        }

        ToviApp app;
        app.start(
            {QStringLiteral("tovi"), QStringLiteral("--server"), server.baseUrl().toString()});
        ApiClient::instance().resetForTests();
        Router *router = app.router();
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
        QCoro::waitFor(app.auth()->loginSms(QStringLiteral("13912340001"), DevServer::smsCode()));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
        QCoro::waitFor(app.auth()->completeOnboarding());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        const QString me = app.auth()->id().value_or(QString());
        QVERIFY(!me.isEmpty());

        ServerTestUser peer(server, QStringLiteral("13912340002"));
        QVERIFY(!peer.token.isEmpty());
        const QString peerName = peer.user.value("nickname").toString();
        QVERIFY(!peerName.isEmpty());
        const QStringList texts{QStringLiteral("早上好"), QStringLiteral("今晚一起吃饭吗")};
        // More than a screen of older messages before the two the reader checks.
        for (int k = 0; k < 20; ++k) {
            server.advanceClock(1000);
            const ServerReply r =
                peer.call("POST", QStringLiteral("/messages"),
                          QJsonObject{{"chat_type", 1},
                                      {"receiver_id", me},
                                      {"msg_type", "text"},
                                      {"content", QStringLiteral("较早的消息 %1").arg(k)}});
            QVERIFY2(r.code == 0, qPrintable(r.msg));
        }
        for (const QString &t : texts) {
            server.advanceClock(1000);
            const ServerReply r = peer.call(
                "POST", QStringLiteral("/messages"),
                QJsonObject{
                    {"chat_type", 1}, {"receiver_id", me}, {"msg_type", "text"}, {"content", t}});
            QVERIFY2(r.code == 0, qPrintable(r.msg));
        }
        QTRY_VERIFY_WITH_TIMEOUT(app.conversations()->count() == 1, 10000);
        QVERIFY(!app.window()->findChild<QWidget *>(QStringLiteral("desktopChatArea")));

        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral(TOVI_A11Y_PROBE), QStringLiteral("--pid"),
                         QString::number(QCoreApplication::applicationPid()),
                         QStringLiteral("--row"), peerName};
        for (const QString &t : texts) {
            args << QStringLiteral("--expect") << t;
        }
        probe.start(QStringLiteral(TOVI_A11Y_PYTHON), args);
        QVERIFY2(probe.waitForStarted(), "python3 is missing (scripts/install-deps.sh)");
        // The client talks to this process over the bus: keep its event loop running.
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, kProbeTimeoutMs);
        const QByteArray said = probe.readAll();
        qInfo().noquote() << said;
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 said.constData());
        auto *chat = app.window()->findChild<QWidget *>(QStringLiteral("desktopChatArea"));
        QVERIFY(chat && chat->isVisible());
        // The chat opens at its newest message, shown whole.
        auto *timeline = chat->findChild<TimelineView *>();
        QVERIFY(timeline && timeline->verticalScrollBar()->maximum() > 0);
        QTRY_VERIFY(timeline->viewport()->rect().contains(timeline->rectOfIndex(0)));
        QCOMPARE(timeline->distanceFromBottom(), 0);

        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        PushService::instance().resetForTests();
    }
};

// The window needs a screen of its own and the accessibility bridge switched
// on before the application object exists: the test runs itself again under
// xvfb-run.
int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet(kUnderXvfb)) {
        qputenv(kUnderXvfb, "1");
        std::vector<char *> cmd{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                const_cast<char *>("-s"),
                                const_cast<char *>("-screen 0 1280x800x24 -nolisten tcp")};
        for (int i = 0; i < argc; ++i) {
            cmd.push_back(argv[i]);
        }
        cmd.push_back(nullptr);
        execvp(cmd[0], cmd.data());
        perror("xvfb-run (scripts/install-deps.sh)");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestScreenReader test;
    const int failed = QTest::qExec(&test, argc, argv);
    return failed == 0 && g_skipped ? kSkipped : failed;
}

#include "test_screen_reader.moc"

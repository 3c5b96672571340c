#include "platform/app_id.h"
#include "platform/desktop_notify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QtTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Diagnostic lines tagged "[notify] ", collected while still printed.
QStringList g_notifyLog;
QtMessageHandler g_previousHandler = nullptr;

void recordNotifyLines(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
    if (msg.startsWith(QLatin1String("[notify] "))) {
        g_notifyLog << msg;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, msg);
    }
}

}  // namespace

// A notification server on its own bus connection, as a desktop would run it:
// records what it is asked to show and emits the user's clicks.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Toast {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool refuseCapabilities = false;
    QList<Toast> toasts;

public Q_SLOTS:
    QStringList GetCapabilities() {
        if (refuseCapabilities) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
            return {};
        }
        return capabilities;
    }
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout) {
        toasts.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        return uint(toasts.size()) + 40;  // ids of a server that has shown others before
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    void ActivationToken(uint id, const QString &token);
};

class TestDesktopNotify : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeNotificationServer> server_;
    QString connectionName_;
    int round_ = 0;

    // Starts the fake server under the well-known name.
    FakeNotificationServer *startServer() {
        connectionName_ = QStringLiteral("fake-notify-%1").arg(++round_);
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
        server_ = std::make_unique<FakeNotificationServer>();
        if (!bus.registerObject(
                kPath, server_.get(),
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
            !bus.registerService(kService)) {
            qFatal("cannot start the fake notification server: %s",
                   qPrintable(bus.lastError().message()));
        }
        return server_.get();
    }

    void stopServer() {
        if (!server_) {
            return;
        }
        QDBusConnection bus(connectionName_);
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(connectionName_);
        server_.reset();
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
    }

    // Starts the server and sets DesktopNotify up against it.
    FakeNotificationServer *readyServer(const QStringList &capabilities = {}) {
        FakeNotificationServer *server = startServer();
        if (!capabilities.isEmpty()) {
            server->capabilities = capabilities;
        }
        QCoro::waitFor(DesktopNotify::init());
        return server;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
        g_previousHandler = qInstallMessageHandler(recordNotifyLines);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init() {
        DesktopNotify::resetForTests();
        g_notifyLog.clear();
    }
    void cleanup() {
        stopServer();
        DesktopNotify::resetForTests();
    }

    void toastNamesTheAppAndOffersAnOpenButton() {
        FakeNotificationServer *server = readyServer();
        QVERIFY(DesktopNotify::ready());

        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("晚上一起吃饭吗"), [] {}, QStringLiteral("张三")));

        QCOMPARE(server->toasts.size(), 1);
        const FakeNotificationServer::Toast &toast = server->toasts.first();
        QCOMPARE(toast.appName, QStringLiteral("汀语"));
        QCOMPARE(toast.summary, QStringLiteral("张三"));
        QCOMPARE(toast.body, QStringLiteral("晚上一起吃饭吗"));
        QCOMPARE(toast.replacesId, 0u);
        QCOMPARE(toast.icon, AppId::desktopId());
        // Pairs of key and label: the implicit default plus a visible button.
        QCOMPARE(toast.actions.size() % 2, 0);
        const qsizetype defaultAt = toast.actions.indexOf(QStringLiteral("default"));
        QVERIFY(defaultAt >= 0 && defaultAt % 2 == 0);
        QVERIFY(toast.actions.contains(QStringLiteral("打开")));
        QVERIFY(toast.actions.indexOf(QStringLiteral("打开")) % 2 == 1);
        QCOMPARE(toast.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("cn.tovi.Tovi"));
        QCOMPARE(toast.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("im.received"));
        QVERIFY(g_notifyLog.isEmpty());
    }

    void bodyEscapedOnlyForMarkupServers_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString text = QStringLiteral("if a<b && c>d: <i>不是斜体</i>");
        QTest::newRow("plain server")
            << QStringList{QStringLiteral("actions"), QStringLiteral("body")} << text << text;
        QTest::newRow("markup server")
            << QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                           QStringLiteral("body-markup")}
            << text << QStringLiteral("if a&lt;b &amp;&amp; c&gt;d: &lt;i&gt;不是斜体&lt;/i&gt;");
        QTest::newRow("markup server, entity typed")
            << QStringList{QStringLiteral("body-markup")} << QStringLiteral("&amp; 是实体")
            << QStringLiteral("&amp;amp; 是实体");
    }
    void bodyEscapedOnlyForMarkupServers() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        FakeNotificationServer *server = readyServer(capabilities);
        QVERIFY(DesktopNotify::ready());
        QCoro::waitFor(DesktopNotify::show(
            body, [] {}, QStringLiteral("李四")));
        QCOMPARE(server->toasts.size(), 1);
        QTEST(server->toasts.first().body, "sent");
        QCOMPARE(server->toasts.first().summary, QStringLiteral("李四"));
    }

    void clickRunsTheToastsActionOnce_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sameToast");
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<int>("runs");
        QTest::newRow("toast body clicked") << "default" << true << false << 1;
        QTest::newRow("打开 clicked") << "open" << true << false << 1;
        QTest::newRow("another app's toast") << "default" << false << false << 0;
        QTest::newRow("unknown button") << "reply" << true << false << 0;
        QTest::newRow("dismissed toast") << "default" << true << true << 0;
    }
    void clickRunsTheToastsActionOnce() {
        QFETCH(QString, key);
        QFETCH(bool, sameToast);
        QFETCH(bool, closedFirst);
        QFETCH(int, runs);
        FakeNotificationServer *server = readyServer();
        int first = 0;
        int second = 0;
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("a"), [&] { ++first; }, QString()));
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("b"), [&] { ++second; }, QString()));
        QCOMPARE(server->toasts.size(), 2);
        const uint firstId = 41;
        const uint otherId = 7;  // an id this process never got

        if (closedFirst) {
            Q_EMIT server->NotificationClosed(firstId, 2);
        }
        const uint clicked = sameToast ? firstId : otherId;
        Q_EMIT server->ActionInvoked(clicked, key);
        Q_EMIT server->ActionInvoked(clicked, key);  // a server that repeats itself
        // Signals arrive in order: once the second toast's click ran, the
        // ones before it have been handled.
        Q_EMIT server->ActionInvoked(firstId + 1, QStringLiteral("default"));
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, runs);
    }

    void clickHandsOnTheActivationToken() {
        FakeNotificationServer *server = readyServer();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QByteArray seen = "unset";
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("a"), [&] { seen = qgetenv("XDG_ACTIVATION_TOKEN"); }, QString()));
        Q_EMIT server->ActivationToken(99, QStringLiteral("not-ours"));
        Q_EMIT server->ActivationToken(41, QStringLiteral("token-41"));
        Q_EMIT server->ActionInvoked(41, QStringLiteral("default"));
        QTRY_COMPARE(seen, QByteArray("token-41"));
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    void withoutServiceToastsGoToTheFallback_data() {
        QTest::addColumn<bool>("serverRefuses");
        QTest::newRow("no notification service") << false;
        QTest::newRow("service answers with an error") << true;
    }
    void withoutServiceToastsGoToTheFallback() {
        QFETCH(bool, serverRefuses);
        if (serverRefuses) {
            startServer()->refuseCapabilities = true;
        }
        QCoro::waitFor(DesktopNotify::init());
        QVERIFY(!DesktopNotify::ready());
        QCOMPARE(g_notifyLog.size(), 1);
        QVERIFY2(g_notifyLog.first().startsWith(QLatin1String("[notify] setup failed: ")) &&
                     g_notifyLog.first().size() > 23,
                 qPrintable(g_notifyLog.first()));
        if (serverRefuses) {
            QVERIFY(g_notifyLog.first().contains(QLatin1String("not for you")));
        }

        // Nothing set: shows nothing, says nothing more.
        int clicks = 0;
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("x"), [&] { ++clicks; }, QString()));
        QCOMPARE(g_notifyLog.size(), 1);

        QStringList shown;
        DesktopNotify::Action kept;
        DesktopNotify::setToastFallback(
            [&](const QString &title, const QString &body, DesktopNotify::Action onClick) {
                shown << title + QLatin1Char('|') + body;
                kept = std::move(onClick);
            });
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("在吗"), [&] { ++clicks; }, QStringLiteral("王五")));
        QCOMPARE(shown, QStringList{QStringLiteral("王五|在吗")});
        QVERIFY(kept);
        kept();
        QCOMPARE(clicks, 1);
        QCOMPARE(g_notifyLog.size(), 1);
        if (server_) {
            QVERIFY(server_->toasts.isEmpty());
        }
    }

    void serviceGoneAfterSetUpIsLogged() {
        readyServer();
        QVERIFY(DesktopNotify::ready());
        stopServer();
        bool fallbackUsed = false;
        DesktopNotify::setToastFallback(
            [&](const QString &, const QString &, DesktopNotify::Action) { fallbackUsed = true; });
        QCoro::waitFor(DesktopNotify::show(
            QStringLiteral("x"), [] {}, QString()));
        QCOMPARE(g_notifyLog.size(), 1);
        QVERIFY(g_notifyLog.first().startsWith(QLatin1String("[notify] show failed: ")));
        QVERIFY(!fallbackUsed);
    }

    void soundAndFlashUseTheirHooks() {
        int bells = 0;
        int flashes = 0;
        DesktopNotify::beep();  // no hooks: nothing happens, nothing breaks
        DesktopNotify::requestUserAttention();

        DesktopNotify::setBeepFallback([&] { ++bells; });
        DesktopNotify::setAttentionHook([&] { ++flashes; });
        DesktopNotify::setSoundEnabledForTests(false);
        DesktopNotify::beep();
        DesktopNotify::requestUserAttention();
        QCOMPARE(bells, 1);
        QCOMPARE(flashes, 1);

        // With the real sound library, either it plays or the bell stands in;
        // never both, never an error towards the caller.
        DesktopNotify::setSoundEnabledForTests(true);
        DesktopNotify::beep();
        QVERIFY(bells <= 2);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotify)
#include "test_desktop_notify.moc"

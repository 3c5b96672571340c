#include "app.h"

#include "pages/call_pages.h"
#include "pages/contact_pages.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/group_pages.h"
#include "pages/session_pages.h"
#include "pages/settings_pages.h"
#include "pages/shell_pages.h"
#include "platform/app_id.h"
#include "platform/connectivity.h"
#include "platform/desktop_notify.h"
#include "platform/desktop_profile.h"
#include "platform/gui/app_tray.h"
#include "platform/gui/first_frame_watch.h"
#include "platform/gui/main_window.h"
#include "platform/gui/window_attention.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/app_config.h"
#include "services/call_service.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "state/notification_rules.h"
#include "state/social_badges_state.h"
#include "theme/app_style.h"
#include "theme/tray_logo.h"
#include "utils/async.h"
#include "utils/json_read.h"
#include "utils/pinyin_util.h"
#include "widgets/call_overlay.h"
#include "widgets/permission_dialog.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QJsonValue>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <memory>

#include <sqlite3.h>
#include <cstdio>
#include <ctime>

namespace {

// TOVI_STARTUP_TRACE=1 prints on stdout, for each routed screen, the
// monotonic time in ms at which its first paint began: the start-up benchmark
// takes the window's next frame on the X server after that moment as the
// frame that shows the screen.
class FirstPaintTrace : public QObject {
public:
    FirstPaintTrace(QString location, QObject *parent)
        : QObject(parent), location_(std::move(location)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const double ms = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
            watched->removeEventFilter(this);
            // Printed after the frame went out, so as not to delay it.
            QTimer::singleShot(0, this, [this, ms] {
                std::printf("[startup] paint %s %.3f\n", qPrintable(location_), ms);
                std::fflush(stdout);
                deleteLater();
            });
        }
        return false;
    }

private:
    QString location_;
};

}  // namespace

namespace {

// What a log line may show of an address: scheme, host and path, never the
// query (it can carry someone's data).
QString loggable(const QString &url) {
    const QUrl u(url);
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace

ToviApp::Timings &ToviApp::timings() {
    static Timings t;
    return t;
}

ToviApp::ToviApp(QObject *parent) : QObject(parent) {}

ToviApp::~ToviApp() {
    DesktopProfile::setWakeHandler({});
    DesktopProfile::setOpenUrlHandler({});
    // Screens go before the session they read.
    window_.reset();
    delete router_;
}

void ToviApp::prepareApplication(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("tovi"));
    // No display name: Qt would append it to every window title, which
    // already names the program ("汀语 (2) — 汀语").
    QApplication::setApplicationVersion(QStringLiteral(TOVI_VERSION));
    QGuiApplication::setDesktopFileName(AppId::desktopId());
    // The window hides to the tray; only "quit" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own texts (file dialogs, standard buttons, context menus) in Chinese.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts);
    } else {
        delete qtTexts;
    }

    // Fonts, palette and the style sheet every screen inherits.
    AppStyle::apply(app);
}

void ToviApp::start(const QStringList &arguments) {
    AppConfig::instance().load(arguments);
    // The session check goes first: its keychain read and the server's answer
    // come while the window and the first screen are being made.
    auth_ = new AuthState(this);
    startDetached(auth_->bootstrap(), "[auth] ");
    // With an account here, its cached list is read meanwhile, for the first frame.
    if (TokenStore::userId()) {
        LocalDB::instance().prefetchConversations();
    }
    _prepareSqlite();
    _initWindow();
    DesktopProfile::setWakeHandler([this] {
        qInfo().noquote() << "[app] woken";
        showWindow();
    });
    DesktopProfile::setOpenUrlHandler([this](const QString &url) { _openUrl(url); });
    DesktopProfile::startWakeWatcher();
    PermissionDialog::install();
    _initRootScreen();
    window_->showRestored();

    // The tray, the window icon and the notification service each take a
    // round trip to the display or the session bus; they come once the first
    // screen after the session check is on the screen (or a second later).
    QTimer::singleShot(timings().desktopSetUpLatestMs, this, &ToviApp::_initDesktopServices);
    auto settled = [this] {
        if (!auth_->loading() && !settleSeen_) {
            settleSeen_ = true;
            auto *frame = new FirstFrameWatch(window_.get(), timings().desktopSetUpLatestMs, this);
            connect(frame, &FirstFrameWatch::seen, this, &ToviApp::_initDesktopServices);
        }
    };
    connect(auth_, &AuthState::changed, this, settled);
    settled();

    _openStartRoute(AppConfig::instance().startRoute());

    // A link that started us is opened once the screens are listening.
    if (const QString url = DesktopProfile::openUrlArgument(arguments); !url.isEmpty()) {
        QTimer::singleShot(0, this, [this, url] { _openUrl(url); });
    }
}

void ToviApp::_initDesktopServices() {
    if (desktopServicesUp_) {
        return;
    }
    desktopServicesUp_ = true;
    window_->setWindowIcon(AppTray::appIcon());
    _initTray();
    WindowAttention::install(window_.get(), tray_ ? tray_->icon() : nullptr);
    startDetached(DesktopNotify::init(), "[notify] ");
    _watchConnectivity();
    // The pinyin converters take tens of milliseconds to make: made now on a
    // worker, so that the first search or sorted list does not wait for them.
    QThreadPool::globalInstance()->start([] { PinyinUtil::prepare(); });
}

// The platform's network reports serve a signed-in session's channel; the
// backend (a plugin with GIO or a system-bus client) loads once that session
// is on the screen.
void ToviApp::_watchConnectivity() {
    if (desktopServicesUp_ && !auth_->loading() && auth_->isLoggedIn()) {
        Connectivity::instance().watchPlatform();
    }
}

// The cache opens its file on first use; loading the library here keeps
// that first use short.
void ToviApp::_prepareSqlite() {
    sqlite3_initialize();
    sqlite3 *db = nullptr;
    // Whether it opened or not, the handle is freed (a no-op when null).
    sqlite3_open(":memory:", &db);
    sqlite3_close(db);
}

void ToviApp::_initWindow() {
    window_ = std::make_unique<MainWindow>(DesktopProfile::label());
    connect(window_.get(), &MainWindow::quitRequested, this, &ToviApp::quit);
}

void ToviApp::_initTray() {
    tray_ = new AppTray(DesktopProfile::label(), this);
    window_->setTray(tray_->icon());
    connect(tray_, &AppTray::showRequested, this, &ToviApp::showWindow);
    connect(tray_, &AppTray::newInstanceRequested, this, &ToviApp::launchNewInstance);
    connect(tray_, &AppTray::quitRequested, this, &ToviApp::quit);
    tray_->setIcons(TrayLogo::icon(false), TrayLogo::icon(true));
    auto syncUnread = [this] { tray_->setUnreadCount(conversations_->unreadMessages()); };
    connect(conversations_, &ConversationState::changed, tray_, syncUnread);
    syncUnread();
    connect(window_.get(), &MainWindow::hiddenToTray, tray_, &AppTray::noteWindowHidden);
}

void ToviApp::_initRootScreen() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { _onApplicationStateChanged(int(s)); });

    conversations_ = new ConversationState(this);
    // Every message from the socket reaches the cache, open chat or not, and
    // what was typed offline goes out when the connection returns.
    MessageStore::instance().attach(conversations_);
    MessageStore::instance().bind();
    badges_ = new SocialBadgesState(this);
    // The next account must not see this one's badges, even briefly.
    connect(auth_, &AuthState::changed, badges_, [auth = auth_, badges = badges_] {
        if (!auth->isLoggedIn()) {
            badges->clear();
        }
    });
    contacts_ = new ContactsState(this);
    contacts_->bindWs();
    connect(auth_, &AuthState::changed, contacts_, [auth = auth_, contacts = contacts_] {
        if (!auth->isLoggedIn() && contacts->loaded()) {
            contacts->clear();
        }
    });
    router_ = new Router(this);
    router_->setGuardSource([auth = auth_] {
        return GuardInput{auth->loading(), auth->isLoggedIn(), auth->needsOnboarding()};
    });
    registerSessionPages(*router_, *auth_);
    DesktopShellDeps shell;
    shell.auth = auth_;
    shell.conversations = conversations_;
    shell.badges = badges_;
    // The tray comes up after the first frame, maybe after the shell.
    shell.trayOf = [this] { return tray_; };
    shell.quit = [this] { quit(); };
    shell.launchNew = [this] { launchNewInstance(); };
    shell.contactsPanel = contactsPanelFactory(*contacts_, badges_, router_);
    shell.chatArea = shellChatArea(conversations_, auth_, router_, contacts_);
    registerShellPages(*router_, shell);
    registerSettingsPages(*router_, *auth_);
    // The notification switches are the account's: read once signed in,
    // everything on again when signed out.
    connect(auth_, &AuthState::changed, this, [this] {
        const bool signedIn = !auth_->loading() && auth_->isLoggedIn();
        if (signedIn && !notificationRulesLoaded_) {
            notificationRulesLoaded_ = true;
            startDetached(NotificationRules::instance().load(), "[notify] ");
        } else if (!signedIn && !auth_->loading() && notificationRulesLoaded_) {
            notificationRulesLoaded_ = false;
            NotificationRules::instance().reset();
        }
    });
    registerContactPages(*router_, *auth_, *contacts_, *conversations_, badges_);
    registerGroupPages(*router_, *conversations_);
    // A link that came before the shell was up opens once it is.
    connect(router_, &Router::locationChanged, this,
            [this] { QTimer::singleShot(0, this, &ToviApp::_deliverLink); });
    connect(auth_, &AuthState::changed, router_, &Router::reevaluate);
    connect(auth_, &AuthState::changed, this, &ToviApp::_syncWindowTitle);
    connect(auth_, &AuthState::changed, this, &ToviApp::_watchConnectivity);
    // The session check may have ended already (no account here).
    _syncWindowTitle();
    CallService &calls = CallService::instance();
    setCallService(&calls);
    registerCallPages(*router_, calls);
    setIncomingCallPushHandler([&calls](const QString &callerId, const QString &callerName) {
        calls.handleIncomingCallPush(callerId, callerName);
    });
    connect(&calls, &CallService::changed, this, &ToviApp::_onCallStateChanged);
    if (qEnvironmentVariableIsSet("TOVI_STARTUP_TRACE")) {
        _installStartupTrace();
    }
    // An incoming call rings over whatever screen is open.
    window_->setCentralWidget(new CallOverlay(calls, router_->view(), &newIncomingCallPage));
    // The platform's start location; the guard turns it into the splash screen.
    router_->go(QStringLiteral("/"));

    connect(&PushService::instance(), &PushService::tapped, this, &ToviApp::handlePushTap);
    // Independent of the session check, and well after the first frame.
    // Shown over whatever screen is up when the answer comes: the screen of
    // the moment (the splash, say) may be replaced while the server answers.
    QTimer::singleShot(timings().updateCheckDelayMs, this, [this] {
        startDetached(UpdateDialog::check(QPointer<QWidget>(router_->view())), "[update] ");
    });
}

// --route PATH: the screen is put over the shell the first time the shell
// shows, so it opens after a sign-in as well as after a restored session.
void ToviApp::_openStartRoute(const QString &route) {
    if (route.isEmpty()) {
        return;
    }
    if (!startRouteAccepted(route)) {
        qInfo().noquote() << "[app] --route refused: no screen at" << loggable(route);
        return;
    }
    auto link = std::make_shared<QMetaObject::Connection>();
    *link =
        connect(router_, &Router::locationChanged, this, [this, link, route](const QString &at) {
            if (Router::match(at).pattern != QLatin1String("/home")) {
                return;
            }
            QObject::disconnect(*link);
            qInfo().noquote() << "[app] opening" << loggable(route);
            startDetached(router_->push(route), "[app] ");
        });
}

bool ToviApp::startRouteAccepted(const QString &route) {
    if (!route.startsWith(QLatin1Char('/')) || route.startsWith(QLatin1String("//"))) {
        return false;
    }
    // The guard's own locations are not screens one opens.
    static const QStringList kGuarded{"/splash", "/login", "/onboarding", "/home"};
    const QString pattern = Router::match(route).pattern;
    return !pattern.isEmpty() && !kGuarded.contains(pattern);
}

void ToviApp::_syncWindowTitle() {
    // Named once the account is settled: not during onboarding's empty nickname.
    const bool named = auth_->isLoggedIn() && !auth_->needsOnboarding();
    window_->setAccountName(named ? auth_->nickname().value_or(QString()) : QString());
}

void ToviApp::_installStartupTrace() {
    connect(router_, &Router::locationChanged, this, [this](const QString &location) {
        if (QWidget *page = router_->currentPage()) {
            page->installEventFilter(new FirstPaintTrace(location, page));
        }
    });
}

void ToviApp::_onApplicationStateChanged(int state) {
    const auto s = Qt::ApplicationState(state);
    PushService::instance().setInBackground(s == Qt::ApplicationHidden ||
                                            s == Qt::ApplicationSuspended);
    // Back in front after being away: the socket may have died meanwhile.
    if (s == Qt::ApplicationActive && lastAppState_ >= 0 &&
        lastAppState_ != int(Qt::ApplicationActive)) {
        WsClient::instance().checkAlive();
    }
    lastAppState_ = state;
}

// An accepted incoming call opens the call screen, wherever it was accepted;
// a call placed here already has its screen.
void ToviApp::_onCallStateChanged() {
    const CallService &calls = CallService::instance();
    const int now = int(calls.state());
    if (lastCallState_ == int(CallState::incomingRinging) && now == int(CallState::connecting) &&
        !calls.isCaller()) {
        startDetached(router_->push(QStringLiteral("/call/active")), "[call] ");
    }
    lastCallState_ = now;
}

void ToviApp::handlePushTap(const QVariantMap &payload) {
    const QString type = payload.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("friend_request")) {
        startDetached(router_->push(QStringLiteral("/friend-requests")), "[push] ");
    } else if (type == QLatin1String("call_incoming")) {
        const QString callerId =
            json::text(QJsonValue::fromVariant(payload.value(QStringLiteral("caller_id"))));
        const QString callerName =
            json::text(QJsonValue::fromVariant(payload.value(QStringLiteral("caller_name"))));
        if (incomingCallPush_) {
            incomingCallPush_(callerId, callerName);
        }
        startDetached(router_->push(QStringLiteral("/call/active")), "[push] ");
    }
}

void ToviApp::_openUrl(const QString &url) {
    const std::optional<ToviLink> link = ToviLink::parse(url);
    if (!link) {
        qInfo().noquote() << "[app] ignored link" << loggable(url);
        return;
    }
    qInfo().noquote() << "[app] open url" << loggable(url);
    showWindow();
    pendingLink_ = *link;
    _deliverLink();
    Q_EMIT openUrlRequested(url);
}

void ToviApp::_deliverLink() {
    if (!pendingLink_ || !router_) {
        return;
    }
    auto *shell = qobject_cast<DesktopShell *>(router_->currentPage());
    if (shell && openLinkInShell(*shell, *pendingLink_)) {
        pendingLink_.reset();
    }
}

void ToviApp::showWindow() {
    if (window_) {
        window_->bringToFront();
    }
}

void ToviApp::launchNewInstance() {
    // The new copy must reach the same server as this one.
    if (!DesktopProfile::launchNew(AppConfig::instance().commandLineSettings())) {
        qInfo().noquote() << "[app] could not start a new instance";
    }
}

void ToviApp::quit() {
    if (window_) {
        window_->closeForQuit();
    }
    Preferences::flush();
    QCoreApplication::quit();
}

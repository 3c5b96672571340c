#pragma once

#include "utils/tovi_link.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class AppTray;
class AuthState;
class ConversationState;
class MainWindow;
class QApplication;
class Router;
class ContactsState;
class SocialBadgesState;

// The root of the running program: the window with its tray, and the shared
// objects every screen reads (the session, the conversation list, the social
// badges, the call service), the routes with their guard, the lifecycle and the hand-offs from
// outside (a later start asking to come to the front, a clicked "tovi:" link,
// a tapped push notification).
class ToviApp : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // The tray and the notification service wait for the first screen
        // after the session check, but no longer than this.
        int desktopSetUpLatestMs = 1000;
        // The update check starts this long after the root screen.
        int updateCheckDelayMs = 2000;
    };
    static Timings &timings();

    explicit ToviApp(QObject *parent = nullptr);
    ~ToviApp() override;

    // What needs no profile slot yet: names, the desktop id, Qt's own texts
    // in Chinese, fonts and the style sheet.
    static void prepareApplication(QApplication &app);

    // Everything after the slot is claimed, in order: SQLite, the window at
    // its remembered size, the tray, the wake watcher, desktop notifications,
    // then the root screen (session, routes, guard); the window shows last,
    // with its first screen in it.
    void start(const QStringList &arguments);

    MainWindow *window() const { return window_.get(); }
    AppTray *tray() const { return tray_; }
    Router *router() const { return router_; }
    AuthState *auth() const { return auth_; }

    // The conversation list, created empty; the shell binds it to the socket.
    ConversationState *conversations() const { return conversations_; }
    // The friend-request and moments badges, created empty and cleared at
    // sign-out; the shell binds them to the socket.
    SocialBadgesState *badges() const { return badges_; }
    // Friends, groups and requests, loaded when a contact screen first needs
    // them, kept current from the socket and cleared at sign-out.
    ContactsState *contacts() const { return contacts_; }
    // The call service (CallService::instance), whose state changes open the
    // call screen when an incoming call is accepted; set by the call screens.
    void setCallService(QObject *calls) { callService_ = calls; }
    QObject *callService() const { return callService_; }
    // What a tapped "call_incoming" push starts (CallService's
    // handleIncomingCallPush); until a call service exists, nothing.
    using IncomingCallPush =
        std::function<void(const QString &callerId, const QString &callerName)>;
    void setIncomingCallPushHandler(IncomingCallPush handler) {
        incomingCallPush_ = std::move(handler);
    }

    // A tapped notification's payload: a friend request opens the requests,
    // an incoming call starts ringing and opens the call screen.
    void handlePushTap(const QVariantMap &payload);

    // What --route accepts: a path (no scheme, no host) that some screen's
    // pattern matches, other than the start location.
    static bool startRouteAccepted(const QString &route);

Q_SIGNALS:
    // A "tovi:" address to open: given on our own command line, or handed
    // over by a later start.
    void openUrlRequested(const QString &url);

public Q_SLOTS:
    // From the tray, the wake watcher or a notification: the window comes up.
    void showWindow();
    // Starts another copy in the next free profile slot.
    void launchNewInstance();
    // Ends the program (tray "退出 汀语" or the quit shortcut).
    void quit();

private:
    void _prepareSqlite();
    void _initWindow();
    void _initTray();
    void _initDesktopServices();
    void _watchConnectivity();
    void _initRootScreen();
    void _onApplicationStateChanged(int state);
    void _openUrl(const QString &url);
    // Hands the link waiting to be opened to the desktop shell once it shows.
    void _deliverLink();
    void _onCallStateChanged();
    void _installStartupTrace();
    void _syncWindowTitle();
    void _openStartRoute(const QString &route);

    std::unique_ptr<MainWindow> window_;
    AppTray *tray_ = nullptr;
    AuthState *auth_ = nullptr;
    Router *router_ = nullptr;
    ConversationState *conversations_ = nullptr;
    SocialBadgesState *badges_ = nullptr;
    ContactsState *contacts_ = nullptr;
    std::optional<ToviLink> pendingLink_;
    QPointer<QObject> callService_;
    IncomingCallPush incomingCallPush_;
    int lastAppState_ = -1;
    bool settleSeen_ = false;
    bool desktopServicesUp_ = false;
    bool notificationRulesLoaded_ = false;
    int lastCallState_ = 0;  // CallState::idle
};

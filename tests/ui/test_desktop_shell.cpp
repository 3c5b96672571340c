// The desktop shell over a real ConversationState (scripted server, injected
// frames), a fake notification service on the test session bus and hooks in
// place of the sound and the taskbar flash.

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "pages/desktop/desktop_rail.h"
#include "pages/desktop/desktop_settings_panel.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/desktop/notification_card.h"
#include "platform/app_paths.h"
#include "platform/desktop_notify.h"
#include "platform/gui/app_tray.h"
#include "platform/launcher_entry.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/conversation_state.h"
#include "state/notification_rules.h"
#include "state/social_badges_state.h"
#include "test_conv_panel_fake.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/notice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace convfake;

namespace {
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

// A desktop's notification service: records toasts, emits the user's clicks.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Toast {
        QString summary;
        QString body;
    };
    QList<Toast> toasts;

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int) {
        toasts.append({summary, body});
        return uint(toasts.size()) + 40;
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    void ActivationToken(uint id, const QString &token);
};

// Listens for the dock count on its own bus connection, as a dock would.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;
    QStringList uris;
public Q_SLOTS:
    void onUpdate(const QString &uri, const QVariantMap &props) {
        uris << uri;
        updates << props;
    }
};

class TestDesktopShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    FakeServer fake_;
    std::unique_ptr<ScriptedHttpServer> http_;
    std::unique_ptr<FakeNotifications> notifications_;
    std::unique_ptr<ConversationState> state_;
    std::unique_ptr<SocialBadgesState> badges_;
    std::unique_ptr<AuthState> auth_;
    std::unique_ptr<AppTray> tray_;
    std::unique_ptr<DesktopShell> shell_;
    LauncherListener launcher_;
    int beeps_ = 0;
    int flashes_ = 0;
    bool trayShows_ = true;

    static void feed(const QString &type, const QJsonObject &data) {
        WsClient::instance().injectFrameForTests(frame(type, data));
    }
    static QJsonObject groupMsg(const QString &gid, const QString &from, const QString &id) {
        return QJsonObject{{"chat_type", 2},    {"from_user", from},
                           {"sender_id", from}, {"group_id", gid},
                           {"id", id},          {"kind", "text"},
                           {"content", "开会"}, {"created_at", double(kT0 + 10'000)}};
    }
    static QJsonObject p2pMsg(const QString &from, const QString &to, const QString &id) {
        return QJsonObject{
            {"chat_type", 1}, {"from_user", from},   {"sender_id", from},
            {"to_user", to},  {"receiver_id", to},   {"id", id},
            {"kind", "text"}, {"content", "晚上好"}, {"created_at", double(kT0 + 10'000)}};
    }

    void makeShell() {
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.badges = badges_.get();
        deps.tray = tray_.get();
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->resize(1000, 680);
        shell_->show();
        shell_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell_.get()));
        QTRY_VERIFY(!state_->refreshInFlight());
        QTRY_COMPARE(state_->count(), int(fake_.conversations.size()));
    }

    QList<NotificationCard *> cards() const { return shell_->overlay()->cards(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        TokenStore::setKeychainEnabledForTests(false);
        http_ = std::make_unique<ScriptedHttpServer>(
            [this](const ScriptedHttpServer::Request &r) { return fake_.handle(r); });
        QVERIFY(http_->listen());
        AppConfig::instance().setServerUrl(QUrl(http_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
        QVERIFY(run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me"))).done);

        // The notification service runs on a bus connection of its own.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("fake-desktop"));
        notifications_ = std::make_unique<FakeNotifications>();
        QVERIFY(bus.registerObject(
            kNotifyPath, notifications_.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(kNotifyService));
        QVERIFY(bus.connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &launcher_, SLOT(onUpdate(QString, QVariantMap))));

        DesktopNotify::resetForTests();
        QVERIFY(run(DesktopNotify::init()).done);
        QVERIFY(DesktopNotify::ready());
        DesktopNotify::setSoundEnabledForTests(false);
        DesktopNotify::setBeepFallback([this] { ++beeps_; });
        DesktopNotify::setAttentionHook([this] { ++flashes_; });
        DesktopNotifOverlay::timings().cardMs = 300;
        DesktopNotifOverlay::timings().fadeMs = 20;
        Notice::timings().notOfferedMs = 200;
        DesktopShell::setTrayProbeForTests([this] { return trayShows_; });
    }

    void cleanupTestCase() {
        DesktopShell::setTrayProbeForTests({});
        DesktopNotify::resetForTests();
        QDBusConnection bus(QStringLiteral("fake-desktop"));
        bus.unregisterService(kNotifyService);
        bus.unregisterObject(kNotifyPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void init() {
        fake_ = FakeServer{};
        fake_.conversations = {conv("u1", "Alice", kT0 + 3000), group("g1", "项目组", kT0 + 2000),
                               conv("u2", "Bob", kT0 + 1000)};
        QJsonObject muted = conv("u4", "Dan", kT0);
        muted.insert("muted", true);
        fake_.conversations.append(muted);
        LocalDB::instance().clearAllConversations();
        notifications_->toasts.clear();
        beeps_ = 0;
        flashes_ = 0;
        trayShows_ = true;
        LauncherEntry::resetForTests();
        state_ = std::make_unique<ConversationState>();
        badges_ = std::make_unique<SocialBadgesState>();
        auth_ = std::make_unique<AuthState>();
        tray_ = std::make_unique<AppTray>();
        makeShell();
    }

    void cleanup() {
        shell_.reset();
        tray_.reset();
        if (state_) {
            // A reload may bring one follow-up; a state destroyed under a
            // waiting caller would strand it.
            QTRY_VERIFY(!state_->refreshInFlight());
            QTest::qWait(100);
            QTRY_VERIFY(!state_->refreshInFlight());
        }
        state_.reset();
        badges_.reset();
        auth_.reset();
    }

    void layoutAndPlaceholder() {
        QCOMPARE(shell_->titleBar()->height(), 36);
        QCOMPARE(shell_->rail()->width(), 64);
        QCOMPARE(shell_->middlePanel(), static_cast<QWidget *>(shell_->convPanel()));
        QCOMPARE(shell_->middlePanel()->width(), 260);
        QCOMPARE(shell_->chatSlot()->objectName(), QStringLiteral("emptyChat"));
        QCOMPARE(shell_->tab(), DesktopTab::chats);
        QVERIFY(!shell_->selected());
        QCOMPARE(shell_->rail()->avatarLetter(), QStringLiteral("U"));
        QCOMPARE(shell_->settingsPanel()->avatarLetter(), QStringLiteral("U"));
        // Opening from another tab goes back to the chats tab and highlights the row.
        shell_->setTab(DesktopTab::settings);
        shell_->openConversation(*state_->find(QStringLiteral("group:g1")));
        QCOMPARE(shell_->tab(), DesktopTab::chats);
        QCOMPARE(shell_->convPanel()->selectedKey(), QStringLiteral("group:g1"));
    }

    // Each tab's right pane: the chats tab's empty chat, the others' own empty
    // state with an icon and a line; tabs not offered yet still say so.
    void rightPaneOfEachTab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("notice");
        QTest::newRow("消息") << int(DesktopTab::chats) << "emptyChat"
                              << "选择一个会话开始聊天" << QString();
        QTest::newRow("通讯录") << int(DesktopTab::contacts) << "emptyContacts"
                                << "通讯录即将开放"
                                << "通讯录 功能开发中";
        QTest::newRow("朋友圈") << int(DesktopTab::moments) << "emptyMoments"
                                << "朋友圈即将开放"
                                << "朋友圈 功能开发中";
        QTest::newRow("设置") << int(DesktopTab::settings) << "emptySettings"
                              << "在左侧查看资料与设置" << QString();
    }

    void rightPaneOfEachTab() {
        QFETCH(int, tab);
        QFETCH(QString, pane);
        QFETCH(QString, line);
        QFETCH(QString, notice);
        shell_->setTab(DesktopTab(tab));
        QWidget *shown = shell_->chatSlot();
        QCOMPARE(shown->objectName(), pane);
        QVERIFY(shown->isVisible());
        auto *text = shown->findChild<QLabel *>(pane + QStringLiteral("Text"));
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), line);
        auto *icon = shown->findChild<QLabel *>(pane + QStringLiteral("Icon"));
        QVERIFY(icon && !icon->pixmap().isNull());
        Notice *n = Notice::current(shell_.get());
        QCOMPARE(n ? n->text() : QString(), notice);
    }

    // The open chat waits behind the other tabs' empty states, as it was.
    void openChatWaitsBehindOtherTabs() {
        shell_.reset();
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.chatArea = [](const ConversationItem &item, std::function<void()>) {
            auto *area = new QLabel(item.name);
            area->setObjectName(QStringLiteral("chatArea"));
            return static_cast<QWidget *>(area);
        };
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell_.get()));
        shell_->openConversation(*state_->find(QStringLiteral("group:g1")));
        QPointer<QWidget> chat = shell_->chatSlot();
        QCOMPARE(chat->objectName(), QStringLiteral("chatArea"));
        shell_->setTab(DesktopTab::settings);
        QCOMPARE(shell_->chatSlot()->objectName(), QStringLiteral("emptySettings"));
        QVERIFY(chat);
        shell_->setTab(DesktopTab::chats);
        QCOMPARE(shell_->chatSlot(), chat.data());
        shell_->closeConversation();
        QCOMPARE(shell_->chatSlot()->objectName(), QStringLiteral("emptyChat"));
    }

    // The open chat behind another tab is not on screen: what arrives stays
    // unread and is announced; back on the chats tab it is reported read.
    void openChatBehindAnotherTab_data() {
        QTest::addColumn<DesktopTab>("tab");
        QTest::addColumn<bool>("shown");
        QTest::newRow("chats") << DesktopTab::chats << true;
        QTest::newRow("contacts") << DesktopTab::contacts << false;
        QTest::newRow("moments") << DesktopTab::moments << false;
        QTest::newRow("settings") << DesktopTab::settings << false;
    }
    void openChatBehindAnotherTab() {
        QFETCH(DesktopTab, tab);
        QFETCH(bool, shown);
        shell_.reset();
        QPointer<DesktopChatArea> area;
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.chatArea = [&area](const ConversationItem &item, std::function<void()>) {
            auto *a = new DesktopChatArea(item);
            auto *view = new DesktopChatAreaView(a);
            a->setParent(view);
            area = a;
            return static_cast<QWidget *>(view);
        };
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->resize(1000, 680);
        shell_->show();
        shell_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell_.get()));
        shell_->openConversation(*state_->find(QStringLiteral("p2p:me:u1")));
        QVERIFY(area);
        shell_->setTab(tab);
        QCOMPARE(area->visibleToUser(), shown);
        const int reads = area->markReadCount();
        const QJsonObject data = p2pMsg("u1", "me", "m_hidden");
        area->onWs(QStringLiteral("new_message"), data);
        feed(QStringLiteral("new_message"), data);
        QCOMPARE(area->markReadCount(), reads + (shown ? 1 : 0));
        QCOMPARE(cards().size(), shown ? 0 : 1);
        // The window going away is no tab change: the chat keeps its state.
        shell_->hide();
        QCOMPARE(area->visibleToUser(), shown);
        shell_->show();
        shell_->setTab(DesktopTab::chats);
        QVERIFY(area->visibleToUser());
        QCOMPARE(area->markReadCount(), reads + 1);
    }

    // A message from someone else while the window is in front: a card with
    // the right title and preview, gone after its time.
    void cardWhileInFront_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QJsonObject named = groupMsg("g1", "u7", "m1");
        named.insert("sender_name", "小王");
        QTest::newRow("sender name") << named << "小王"
                                     << "开会";
        QTest::newRow("group name") << groupMsg("g1", "u7", "m2") << "项目组"
                                    << "开会";
        QTest::newRow("unknown group") << groupMsg("g9", "u7", "m3") << "群消息"
                                       << "开会";
        QTest::newRow("unknown person") << p2pMsg("u9", "me", "m4") << "新消息"
                                        << "晚上好";
        QTest::newRow("known person") << p2pMsg("u2", "me", "m5") << "Bob"
                                      << "晚上好";
        QJsonObject picture = p2pMsg("u2", "me", "m6");
        picture.insert("kind", "image");
        QTest::newRow("picture") << picture << "Bob"
                                 << "[图片]";
        QJsonObject file = p2pMsg("u2", "me", "m7");
        file.insert("kind", "file");
        file.insert("content", "报告.pdf");
        QTest::newRow("file") << file << "Bob"
                              << "[文件] 报告.pdf";
    }

    void cardWhileInFront() {
        QFETCH(QJsonObject, data);
        shell_->openConversation(*state_->find(QStringLiteral("p2p:me:u1")));
        feed(QStringLiteral("new_message"), data);
        QCOMPARE(cards().size(), 1);
        QTEST(cards().first()->title(), "title");
        QTEST(cards().first()->body(), "body");
        QCOMPARE(notifications_->toasts.size(), 0);
        QCOMPARE(beeps_, 0);
        // At the top right, 16 from the edges.
        QCOMPARE(cards().first()->geometry().right(), shell_->width() - 16 - 1);
        QCOMPARE(cards().first()->y(), 16);
        QTRY_VERIFY(cards().isEmpty());
    }

    void cardsStackAndOpenTheirChat() {
        QJsonObject first = groupMsg("g1", "u7", "m1");
        feed(QStringLiteral("new_message"), first);
        QTest::qWait(2);
        feed(QStringLiteral("new_message"), p2pMsg("u2", "me", "m2"));
        QCOMPARE(cards().size(), 2);
        // The newest lowest, 8 apart.
        QCOMPARE(cards()[1]->y(), cards()[0]->geometry().bottom() + 1 + 8);
        // × only closes.
        QTest::mouseClick(cards()[1]->closeButton(), Qt::LeftButton);
        QCOMPARE(cards().size(), 1);
        QVERIFY(!shell_->selected());
        // A click on the card opens the group chat and closes the card.
        QTest::mouseClick(cards()[0], Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(shell_->selected());
        QCOMPARE(shell_->selected()->id, QStringLiteral("group:g1"));
        QCOMPARE(cards().size(), 0);
    }

    // With the window away: no card; the sound, a toast and the flash; the
    // toast's click brings the window back and opens the chat.
    void toastWhileAway_data() {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimised") << true;
    }

    void toastWhileAway() {
        QFETCH(bool, minimise);
        if (minimise) {
            shell_->showMinimized();
            QTRY_VERIFY(shell_->isMinimized());
        } else {
            shell_->hide();
        }
        QJsonObject data = groupMsg("g1", "u7", "m1");
        data.insert("sender_name", "小王");
        feed(QStringLiteral("new_message"), data);
        QCOMPARE(cards().size(), 0);
        QCOMPARE(beeps_, 1);
        QVERIFY(flashes_ >= 1);
        QTRY_COMPARE(notifications_->toasts.size(), 1);
        QCOMPARE(notifications_->toasts.first().summary, QStringLiteral("小王"));
        QCOMPARE(notifications_->toasts.first().body, QStringLiteral("开会"));

        // The click may overtake the toast's id on its way back; a desktop
        // repeating it is harmless (the action runs once).
        QTRY_VERIFY([&] {
            Q_EMIT notifications_->ActionInvoked(41, QStringLiteral("default"));
            return shell_->isVisible() && !shell_->isMinimized();
        }());
        QVERIFY(shell_->selected());
        QCOMPARE(shell_->selected()->id, QStringLiteral("group:g1"));
    }

    // Messages the shell stays quiet about.
    void quietFor_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("away");
        QTest::addColumn<bool>("listFlashes");  // the conversation list's own flash rule applies
        for (bool away : {false, true}) {
            const char *where = away ? "away" : "in front";
            QTest::addRow("open chat, %s", where) << p2pMsg("u1", "me", "m1") << away << true;
            QTest::addRow("my other device, %s", where)
                << p2pMsg("me", "u2", "m2") << away << false;
            QTest::addRow("muted chat, %s", where) << p2pMsg("u4", "me", "m3") << away << false;
        }
    }

    void quietFor() {
        QFETCH(QJsonObject, data);
        QFETCH(bool, away);
        QFETCH(bool, listFlashes);
        shell_->openConversation(*state_->find(QStringLiteral("p2p:me:u1")));
        if (away) {
            shell_->hide();
        }
        feed(QStringLiteral("new_message"), data);
        QTest::qWait(50);
        QCOMPARE(cards().size(), 0);
        QCOMPARE(notifications_->toasts.size(), 0);
        QCOMPARE(beeps_, 0);
        if (!listFlashes) {
            QCOMPARE(flashes_, 0);
        }
    }

    // The user's notification switches: off means no card, toast or sound;
    // no sound means a silent toast; no details means a card or toast that
    // names neither sender nor text.
    void notificationSwitches_data() {
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("away");
        QTest::addColumn<int>("shown");  // cards in front, toasts away
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        const QString hiddenTitle = QStringLiteral("汀语");
        const QString hiddenBody = QStringLiteral("您有一条新消息");
        for (bool away : {false, true}) {
            const char *where = away ? "away" : "in front";
            QTest::addRow("all on, %s", where)
                << true << true << true << away << 1 << (away ? 1 : 0) << "小王" << "开会";
            QTest::addRow("notifications off, %s", where)
                << false << true << true << away << 0 << 0 << "" << "";
            QTest::addRow("sound off, %s", where)
                << true << false << true << away << 1 << 0 << "小王" << "开会";
            QTest::addRow("no details, %s", where) << true << true << false << away << 1
                                                   << (away ? 1 : 0) << hiddenTitle << hiddenBody;
        }
    }

    void notificationSwitches() {
        QFETCH(bool, message);
        QFETCH(bool, sound);
        QFETCH(bool, preview);
        QFETCH(bool, away);
        QFETCH(int, shown);
        QFETCH(int, beeps);
        QFETCH(QString, title);
        QFETCH(QString, body);
        NotificationRules &rules = NotificationRules::instance();
        rules.set(QStringLiteral("notify_message"), message);
        rules.set(QStringLiteral("notify_sound"), sound);
        rules.set(QStringLiteral("notify_preview"), preview);
        shell_->openConversation(*state_->find(QStringLiteral("p2p:me:u1")));
        if (away) {
            shell_->hide();
        }
        QJsonObject data = groupMsg("g1", "u7", "m1");
        data.insert("sender_name", "小王");
        feed(QStringLiteral("new_message"), data);
        QTest::qWait(100);
        rules.reset();
        QCOMPARE(beeps_, beeps);
        if (away) {
            QCOMPARE(cards().size(), 0);
            QTRY_COMPARE(notifications_->toasts.size(), shown);
            if (shown > 0) {
                QCOMPARE(notifications_->toasts.first().summary, title);
                QCOMPARE(notifications_->toasts.first().body, body);
            }
        } else {
            QCOMPARE(notifications_->toasts.size(), 0);
            QCOMPARE(cards().size(), shown);
            if (shown > 0) {
                QCOMPARE(cards().first()->title(), title);
                QCOMPARE(cards().first()->body(), body);
            }
        }
    }

    void badgesAndDockCount() {
        fake_.conversations = {conv("u1", "Alice", kT0 + 3000, 100),
                               conv("u2", "Bob", kT0 + 2000, 20)};
        QJsonObject muted = conv("u4", "Dan", kT0, 50);
        muted.insert("muted", true);
        fake_.conversations.append(muted);
        QVERIFY(run(state_->refresh()).done);
        DesktopRailButton *chats = shell_->rail()->button(DesktopTab::chats);
        QCOMPARE(chats->badgeCount(), 120);
        QCOMPARE(chats->badgeText(), QStringLiteral("99+"));
        QCOMPARE(LauncherEntry::lastCount(), 120);
        QTRY_VERIFY(!launcher_.updates.isEmpty() &&
                    launcher_.updates.last().value("count").toLongLong() == 120);
        QCOMPARE(launcher_.uris.last(), QStringLiteral("application://cn.tovi.Tovi.desktop"));
        QCOMPARE(launcher_.updates.last().value("count-visible").toBool(), true);

        state_->markRead(QStringLiteral("p2p:me:u1"));
        QCOMPARE(chats->badgeText(), QStringLiteral("20"));
        state_->markRead(QStringLiteral("p2p:me:u2"));
        QCOMPARE(chats->badgeText(), QString());
        QTRY_COMPARE(launcher_.updates.last().value("count-visible").toBool(), false);
    }

    void friendRequestsCountOnContacts() {
        DesktopRailButton *contacts = shell_->rail()->button(DesktopTab::contacts);
        QCOMPARE(contacts->badgeCount(), 0);
        fake_.requests = QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
        feed(QStringLiteral("friend_request"), {});
        QTRY_COMPARE(contacts->badgeCount(), 2);
        QCOMPARE(shell_->rail()->button(DesktopTab::chats)->badgeCount(), 0);
        QVERIFY(!shell_->rail()->button(DesktopTab::moments)->showsDot());
    }

    void choosingMomentsClearsItsDot() {
        DesktopRailButton *moments = shell_->rail()->button(DesktopTab::moments);
        feed(QStringLiteral("new_moment"), {});
        QVERIFY(moments->showsDot());
        QTest::mouseClick(moments, Qt::LeftButton);
        QCOMPARE(shell_->tab(), DesktopTab::moments);
        QVERIFY(!badges_->hasNewMoments());
        QVERIFY(!moments->showsDot());
        // The column itself is not offered yet.
        QVERIFY(Notice::current(shell_.get()));
        QCOMPARE(Notice::current(shell_.get())->text(), QStringLiteral("朋友圈 功能开发中"));
    }

    // Closing hides to the tray where one shows our icon, else minimises; the
    // tray brings the window back.
    void closeGoesToTheTray_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("titleButton");
        QTest::newRow("tray, title bar") << true << true;
        QTest::newRow("tray, keyboard") << true << false;
        QTest::newRow("no tray") << false << true;
    }

    void closeGoesToTheTray() {
        QFETCH(bool, tray);
        QFETCH(bool, titleButton);
        trayShows_ = tray;
        if (titleButton) {
            QTest::mouseClick(shell_->titleBar()->closeButton(), Qt::LeftButton);
        } else {
            shell_->close();
        }
        if (tray) {
            QTRY_VERIFY(!shell_->isVisible());
            Q_EMIT tray_->showRequested();
        } else {
            QVERIFY(shell_->isVisible());
            QTRY_VERIFY(shell_->isMinimized());
            shell_->restoreWindow();
        }
        QTRY_VERIFY(shell_->isVisible() && !shell_->isMinimized());
    }

    void titleBarMaximises() {
        QToolButton *max = shell_->titleBar()->maximiseButton();
        QCOMPARE(max->toolTip(), QStringLiteral("最大化"));
        QTest::mouseClick(max, Qt::LeftButton);
        QTRY_VERIFY(shell_->isMaximized());
        QTRY_COMPARE(max->toolTip(), QStringLiteral("还原"));
        QTest::mouseClick(max, Qt::LeftButton);
        QTRY_VERIFY(!shell_->isMaximized());
        QTRY_COMPARE(max->toolTip(), QStringLiteral("最大化"));
    }

    // Sign-out asks first; "取消" keeps the session, "确定" ends it and goes
    // to the sign-in screen.
    void signOutFromTheSettingsPanel() {
        Router router;
        router.setGuardSource([] { return GuardInput{false, TokenStore::signedIn(), false}; });
        router.registerPage(QStringLiteral("/login"),
                            [](const RouteMatch &, Router &) { return new QWidget; });
        shell_.reset();
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.router = &router;
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell_.get()));
        shell_->setTab(DesktopTab::settings);
        QCOMPARE(shell_->middlePanel(), static_cast<QWidget *>(shell_->settingsPanel()));

        auto answer = [](const char *button) {
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = [] {
                            for (QWidget *w : QApplication::allWidgets()) {
                                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                                    return d;
                                }
                            }
                            return static_cast<QDialog *>(nullptr);
                        }()) != nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("退出登录？"));
            dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        };
        shell_->settingsPanel()->logoutButton()->click();
        answer("confirmCancel");
        QTest::qWait(50);
        QVERIFY(TokenStore::signedIn());
        QCOMPARE(fake_.count("POST /auth/logout"), 0);

        shell_->settingsPanel()->logoutButton()->click();
        answer("confirmAccept");
        QTRY_COMPARE(router.currentLocation(), QStringLiteral("/login"));
        QCOMPARE(fake_.count("POST /auth/logout"), 1);
        QVERIFY(!TokenStore::signedIn());
        shell_.reset();
        QVERIFY(run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me"))).done);
    }
};

QTEST_MAIN(TestDesktopShell)
#include "test_desktop_shell.moc"

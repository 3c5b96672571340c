// The settings pieces as the running program wires them: the update offer a
// little after start-up, the account's notification switches read at sign-in
// (cards go quiet, calls still ring), and profile edits reaching the rail and
// the settings card.

#include "app.h"
#include "dev_server.h"
#include "pages/desktop/desktop_rail.h"
#include "pages/desktop/desktop_settings_panel.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/desktop/notification_card.h"
#include "pages/edit_profile_page.h"
#include "platform/app_info.h"
#include "platform/app_paths.h"
#include "platform/gui/main_window.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/call_service.h"
#include "services/call_tone_player.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/setting_service.h"
#include "services/token_store.h"
#include "services/update_checker.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/notification_rules.h"
#include "state/profile_editor.h"
#include "utils/async.h"
#include "widgets/call_overlay.h"
#include "widgets/input_sheet.h"
#include "widgets/picture_picker.h"
#include "widgets/update_dialog.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

void deliver(const QString &type, const QJsonObject &data) {
    WsClient::instance().injectFrameForTests(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", type}, {"data", data}}).toJson(QJsonDocument::Compact)));
}

template <typename T>
T *shown() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The colour in the middle of what `w` paints.
QColor centreOf(QWidget *w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

bool isRed(const QColor &c) {
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

QCoro::Task<> saveSettings(QJsonObject changes) {
    co_await SettingService::update(std::move(changes));
}

}  // namespace

class TestSettingsApp : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<DevServer> server_;

    void freshProfile() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        LocalDB::instance().setDirectoryForTests(home_->path());
        UpdateChecker::resetForTests();
        NotificationRules::instance().reset();
    }

    // Signs `phone` in through the running program and waits for the shell.
    static void signIn(ToviApp &app, const QString &phone, bool fresh) {
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
        QCoro::waitFor(app.auth()->loginSms(phone, DevServer::smsCode()));
        if (fresh) {
            QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/onboarding"));
            QCoro::waitFor(app.auth()->completeOnboarding());
        }
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/home"));
        // The shell listens from its first turn of the event loop on.
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }

    static void signOut(ToviApp &app) {
        QCoro::waitFor(app.auth()->logout());
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
    }

    static void endSession() {
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        PushService::instance().resetForTests();
    }

private Q_SLOTS:
    void initTestCase() {
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = std::chrono::milliseconds(1);
        }
    }

    void cleanupTestCase() { server_.reset(); }

    // The offer comes about two seconds after start, well after the first
    // screen, over the sign-in screen when nobody is signed in.
    void updateOfferFollowsStartUp() {
        freshProfile();
        const int build = AppInfo::buildNumber();
        const QJsonObject windows{{"latest_build", build + 5},
                                  {"min_build", 0},
                                  {"url", "https://example.invalid/tovi.exe"},
                                  {"latest_name", "9.9.0"},
                                  {"notes", "更快的启动"}};
        QVERIFY(server_->setAppVersion({{"windows", windows}}));

        QElapsedTimer clock;
        clock.start();
        ToviApp app;
        app.start(
            {QStringLiteral("tovi"), QStringLiteral("--server"), server_->baseUrl().toString()});
        ApiClient::instance().resetForTests();
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/login"));
        const qint64 firstScreen = clock.elapsed();
        QVERIFY(!shown<UpdateDialog>());

        UpdateDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shown<UpdateDialog>()), 10000);
        const qint64 offered = clock.elapsed();
        QVERIFY2(offered >= ToviApp::timings().updateCheckDelayMs - 100,
                 qPrintable(QString::number(offered)));
        QVERIFY(offered > firstScreen);
        QCOMPARE(dialog->window(), static_cast<QWidget *>(app.window()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("发现新版本 9.9.0"));
        QVERIFY(dialog->laterButton());
        dialog->laterButton()->click();
        QTRY_VERIFY(!shown<UpdateDialog>());
        QCOMPARE(Preferences::store().value(UpdateChecker::kSkipKey).toInt(), build + 5);
        QVERIFY(server_->setAppVersion({{"windows", QJsonObject{{"latest_build", 0}}}}));
    }

    // The account's switches are read at each sign-in: with notifications off
    // a new message shows no card, while an incoming call still rings. Signed
    // out, everything is on again.
    void notificationSwitchesAtSignInAndCallsStillRing() {
        freshProfile();
        ToviApp app;
        app.start(
            {QStringLiteral("tovi"), QStringLiteral("--server"), server_->baseUrl().toString()});
        ApiClient::instance().resetForTests();
        const QString phone = QStringLiteral("13700002001");
        signIn(app, phone, true);
        auto *shell = app.window()->findChild<DesktopShell *>();
        QVERIFY(shell);
        app.window()->activateWindow();
        QTRY_VERIFY(app.window()->isActiveWindow());
        NotificationRules &rules = NotificationRules::instance();
        QVERIFY(rules.showsMessages());

        const QString me = app.auth()->id().value_or(QString());
        auto message = [&me](const QString &id) {
            return QJsonObject{{"chat_type", 1}, {"from_user", "9001"}, {"sender_id", "9001"},
                               {"to_user", me},  {"receiver_id", me},   {"id", id},
                               {"kind", "text"}, {"content", "在吗"},   {"sender_name", "小周"}};
        };
        deliver(QStringLiteral("new_message"), message(QStringLiteral("m-on")));
        QTRY_COMPARE(shell->overlay()->cards().size(), 1);
        QCOMPARE(shell->overlay()->cards().first()->body(), QStringLiteral("在吗"));

        QCoro::waitFor(saveSettings({{"notify_message", false}, {"notify_sound", false}}));
        signOut(app);
        QVERIFY(rules.showsMessages());
        signIn(app, phone, false);
        QTRY_VERIFY(!rules.showsMessages());
        QVERIFY(!rules.playsSound());
        shell = app.window()->findChild<DesktopShell *>();
        QVERIFY(shell);
        const int cardsBefore = int(shell->overlay()->cards().size());
        deliver(QStringLiteral("new_message"), message(QStringLiteral("m-off")));
        QTest::qWait(200);
        QCOMPARE(int(shell->overlay()->cards().size()), cardsBefore);

        CallService &calls = CallService::instance();
        deliver(QStringLiteral("call_invite"), {{"from", "9001"}, {"name", "小周"}});
        QCOMPARE(calls.state(), CallState::incomingRinging);
        QVERIFY(calls.tonePlayer()->isPlaying());
        auto *overlay = qobject_cast<CallOverlay *>(app.window()->centralWidget());
        QVERIFY(overlay && overlay->incomingLayer());
        calls.reject();
        QTRY_COMPARE(calls.state(), CallState::idle);
        QVERIFY(!calls.tonePlayer()->isPlaying());

        signOut(app);
        QVERIFY(rules.showsMessages());
        QVERIFY(rules.playsSound());
        endSession();
    }

    // From the settings card to the profile screen; a new nickname and a new
    // picture show in the rail and on the card without any reload.
    void profileEditsReachTheRailAndTheCard() {
        freshProfile();
        ToviApp app;
        app.start(
            {QStringLiteral("tovi"), QStringLiteral("--server"), server_->baseUrl().toString()});
        ApiClient::instance().resetForTests();
        signIn(app, QStringLiteral("13700002002"), true);
        auto *shell = app.window()->findChild<DesktopShell *>();
        QVERIFY(shell);
        shell->setTab(DesktopTab::settings);
        DesktopSettingsPanel *panel = shell->settingsPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        click(panel->profileCard());
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/me/edit"));
        auto *page = qobject_cast<EditProfilePage *>(app.router()->currentPage());
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));

        click(page->nicknameRow());
        InputSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = shown<InputSheet>()));
        sheet->lineEdit()->setText(QStringLiteral("溪山"));
        sheet->saveButton()->click();
        QTRY_COMPARE(page->nicknameRow()->value(), QStringLiteral("溪山"));
        QCOMPARE(shell->rail()->avatarLetter(), QStringLiteral("溪"));
        QCOMPARE(panel->nameText(), QStringLiteral("溪山"));
        QCOMPARE(panel->profileCard()->accessibleName(), QStringLiteral("个人资料 溪山"));

        // A red picture, framed and uploaded: both avatars turn red.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("red.png"));
        QImage red(300, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(path));
        PicturePicker::setPickerForTests(
            [path](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return path; });
        QCoro::waitFor(page->editAvatar());
        QVERIFY(page->cropping());
        QCoro::waitFor(page->useCrop());
        PicturePicker::setPickerForTests({});
        QVERIFY(app.auth()->avatarUrl().value_or(QString()).contains(QStringLiteral("/uploads/")));
        auto *railAvatar = shell->rail()->findChild<QWidget *>(QStringLiteral("railAvatar"));
        auto *cardAvatar = panel->findChild<QWidget *>(QStringLiteral("profileCardAvatar"));
        QVERIFY(railAvatar && cardAvatar);
        QTRY_VERIFY2(isRed(centreOf(railAvatar)), qPrintable(centreOf(railAvatar).name()));
        QTRY_VERIFY2(isRed(centreOf(cardAvatar)), qPrintable(centreOf(cardAvatar).name()));

        signOut(app);
        endSession();
    }
};

QTEST_MAIN(TestSettingsApp)
#include "test_settings_app.moc"

// Settings switches, profile editing and the update check against the real
// development server: what is stored there, what the screens' state shows,
// and what happens when the server refuses or cannot be reached.

#include "dev_server.h"
#include "platform/app_info.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/setting_service.h"
#include "services/token_store.h"
#include "services/update_checker.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/notification_rules.h"
#include "state/profile_editor.h"
#include "state/settings_switches.h"
#include "task_await.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;
using tovi_test::await;
using Screen = SettingsSwitches::Screen;

Q_DECLARE_METATYPE(Screen)

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kHourMs = 3600LL * 1000;

// The failure's message, empty when the task succeeded.
QString failureOf(QCoro::Task<> task) {
    try {
        await(std::move(task));
    } catch (const std::exception &e) {
        return ApiException::textOf(e);
    }
    return {};
}

}  // namespace

class TestSettingsAccount : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<AuthState> auth_;
    int phoneSerial_ = 0;
    QString phone_;

    void signInNewUser() {
        auth_ = std::make_unique<AuthState>();
        phone_ = QStringLiteral("1370000%1").arg(++phoneSerial_, 4, 10, QLatin1Char('0'));
        await(auth_->loginSms(phone_, DevServer::smsCode()));
        QVERIFY(auth_->isLoggedIn());
    }

    static QJsonObject serverSettings() { return await(SettingService::get()); }

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<Screen>();
        qputenv("TOVI_DATA_HOME", dataHome_.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        LocalDB::instance().setDirectoryForTests(dataHome_.path());
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        WsClient::instance().setTimingsForTests(quiet);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
    }

    void init() {
        PushService::instance().resetForTests();
        NotificationRules::instance().reset();
        signInNewUser();
    }

    void cleanup() {
        await(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
        auth_.reset();
        if (!server_->isRunning()) {
            QVERIFY(server_->restart());
        }
    }

    void cleanupTestCase() { server_.reset(); }

    // Every switch: the default shown before anything is stored, what turning
    // it sends, and that a reload shows the turned position.
    void switchTable_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("shownByDefault");
        QTest::addColumn<bool>("storedWhenOff");
        QTest::newRow("接收新消息通知")
            << Screen::notifications << "notify_message" << true << false;
        QTest::newRow("通知声音") << Screen::notifications << "notify_sound" << true << false;
        QTest::newRow("通知振动") << Screen::notifications << "notify_vibration" << true << false;
        QTest::newRow("通知横幅显示详情")
            << Screen::notifications << "notify_preview" << true << false;
        QTest::newRow("加好友需要验证") << Screen::privacy << "add_friend_verify" << true << false;
        // Stored as "hide me from search": the switch shows the opposite.
        QTest::newRow("允许通过手机号查找") << Screen::privacy << "privacy_phone" << true << true;
        QTest::newRow("允许通过 汀语号查找") << Screen::privacy << "privacy_xid" << true << true;
    }

    void switchTable() {
        QFETCH(Screen, screen);
        QFETCH(QString, key);
        QFETCH(bool, shownByDefault);
        QFETCH(bool, storedWhenOff);
        SettingsSwitches state(screen);
        QVERIFY(state.loading());
        await(state.load());
        QVERIFY(!state.loading());
        QCOMPARE(state.isOn(key), shownByDefault);

        await(state.turn(key, false));
        QCOMPARE(state.isOn(key), false);
        QCOMPARE(serverSettings().value(key), QJsonValue(storedWhenOff));

        SettingsSwitches reloaded(screen);
        await(reloaded.load());
        QCOMPARE(reloaded.isOn(key), false);
        await(reloaded.turn(key, true));
        QCOMPARE(serverSettings().value(key), QJsonValue(!storedWhenOff));
    }

    // A change the server never gets: notifications keep the new position
    // without a word; privacy puts the old one back and says why.
    void unreachableServer_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("notifications") << Screen::notifications << "notify_sound" << true;
        QTest::newRow("privacy") << Screen::privacy << "privacy_phone" << false;
    }

    void unreachableServer() {
        QFETCH(Screen, screen);
        QFETCH(QString, key);
        QFETCH(bool, kept);
        SettingsSwitches state(screen);
        await(state.load());
        const bool before = state.isOn(key);
        QSignalSpy failed(&state, &SettingsSwitches::failed);
        server_->stop();
        await(state.turn(key, !before));
        QCOMPARE(state.isOn(key), kept ? !before : before);
        QCOMPARE(failed.size(), kept ? 0 : 1);
        if (!kept) {
            QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("保存失败：")));
        }
    }

    // Settings that cannot be loaded show the defaults; turning still sends.
    void loadFailureShowsDefaults() {
        SettingsSwitches first(Screen::privacy);
        await(first.load());
        await(first.turn(QStringLiteral("add_friend_verify"), false));
        server_->stop();
        SettingsSwitches offline(Screen::privacy);
        await(offline.load());
        QVERIFY(!offline.loading());
        QVERIFY(offline.isOn(QStringLiteral("add_friend_verify")));
    }

    // The desktop's notification rule follows the screen at once and the
    // server's values at sign-in.
    void notificationRuleFollowsTheSwitches() {
        SettingsSwitches state(Screen::notifications);
        await(state.load());
        NotificationRules &rules = NotificationRules::instance();
        QVERIFY(rules.showsDetails());
        await(state.turn(QStringLiteral("notify_preview"), false));
        QVERIFY(!rules.showsDetails());
        QCOMPARE(rules.decide(QStringLiteral("小王"), QStringLiteral("开会")).body,
                 QStringLiteral("您有一条新消息"));
        await(state.turn(QStringLiteral("notify_message"), false));

        rules.reset();
        QVERIFY(rules.showsMessages());
        await(rules.load());
        QVERIFY(!rules.showsMessages());
        QVERIFY(!rules.showsDetails());
        QVERIFY(rules.playsSound());
        QVERIFY(!rules.decide({}, {}).show);
    }

    void xidRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("five characters") << "abcde"
                                         << "长度需 6-20 位";
        QTest::newRow("twenty-one") << "a12345678901234567890"
                                    << "长度需 6-20 位";
        QTest::newRow("starts with a digit") << "1abcdef"
                                             << "需以字母开头，仅含字母/数字/下划线";
        QTest::newRow("hyphen") << "abc-def"
                                << "需以字母开头，仅含字母/数字/下划线";
        QTest::newRow("not ASCII") << "abc汀语def"
                                   << "需以字母开头，仅含字母/数字/下划线";
        QTest::newRow("the current one") << "tovi_me"
                                         << "与当前 汀语号相同";
        QTest::newRow("valid") << "river_2026"
                               << "";
        QTest::newRow("spaces around") << "  river_2026  "
                                       << "";
        QTest::newRow("six, the shortest") << "abc_12"
                                           << "";
    }

    void xidRule() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(ProfileEditor::checkXid(text, QStringLiteral("tovi_me")).value_or(QString()),
                 error);
    }

    // Each edit reaches the server as one field and shows in the session at once.
    void profileEdits() {
        ProfileEditor editor(*auth_);
        QSignalSpy changed(auth_.get(), &AuthState::changed);
        QVERIFY(await(editor.changeNickname(QStringLiteral("  林小溪 "))));
        QCOMPARE(auth_->nickname(), std::optional<QString>(QStringLiteral("林小溪")));
        QVERIFY(changed.size() >= 1);
        // An empty nickname sends nothing and keeps the old one.
        QVERIFY(!await(editor.changeNickname(QStringLiteral("   "))));
        QCOMPARE(auth_->nickname(), std::optional<QString>(QStringLiteral("林小溪")));

        await(editor.changeSignature(QStringLiteral("山川湖海")));
        QCOMPARE(auth_->signature(), std::optional<QString>(QStringLiteral("山川湖海")));
        // Clearing the signature is a change too.
        await(editor.changeSignature(QString()));
        QCOMPARE(auth_->signature().value_or(QString()), QString());

        // A nickname the server refuses leaves the profile as it was.
        QCOMPARE(failureOf(editor.changeNickname(QString(40, QLatin1Char('x'))).then([](bool) {})),
                 QStringLiteral("昵称需为 1-32 个字符"));
        QCOMPARE(auth_->nickname(), std::optional<QString>(QStringLiteral("林小溪")));
    }

    void avatarUploadReportsProgressAndSaves() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("face.jpg"));
        QImage face(256, 256, QImage::Format_RGB32);
        face.fill(Qt::darkCyan);
        QVERIFY(face.save(path, "jpeg"));
        ProfileEditor editor(*auth_);
        QSignalSpy uploading(&editor, &ProfileEditor::uploadingChanged);
        QPointer<UploadControl> control = new UploadControl(this);
        QSignalSpy progress(control.data(), &UploadControl::progress);
        QVERIFY(await(editor.changeAvatar(path, control)));
        QVERIFY(!editor.uploading());
        QCOMPARE(uploading.size(), 2);  // on, then off
        QVERIFY(progress.size() >= 1);
        const QString url = auth_->avatarUrl().value_or(QString());
        QVERIFY2(url.contains(QStringLiteral("/uploads/")), qPrintable(url));

        // A file that is gone fails and clears the progress state.
        QVERIFY(!failureOf(editor.changeAvatar(dir.filePath(QStringLiteral("gone.jpg")), nullptr)
                               .then([](bool) {}))
                     .isEmpty());
        QVERIFY(!editor.uploading());
        QCOMPARE(auth_->avatarUrl().value_or(QString()), url);
        delete control;
    }

    // Once in 365 days: the days left count whole days down; the server holds
    // the same line.
    void xidOncePerYear() {
        ProfileEditor editor(*auth_);
        QVERIFY(auth_->canChangeXid());
        await(editor.changeXid(QStringLiteral(" river_2026 ")));
        QCOMPARE(auth_->xid(), std::optional<QString>(QStringLiteral("river_2026")));
        QVERIFY(!auth_->canChangeXid());
        const QDateTime changed = *auth_->xidChangedAt();

        auth_->setClockForTests([changed] { return changed.addMSecs(100 * kDayMs + kHourMs); });
        QCOMPARE(auth_->xidChangeDaysLeft(), std::optional<int>(264));
        QVERIFY(!auth_->canChangeXid());
        auth_->setClockForTests([changed] { return changed.addMSecs(364 * kDayMs + kHourMs); });
        QVERIFY(auth_->canChangeXid());

        // The server counts its own year.
        QCOMPARE(failureOf(editor.changeXid(QStringLiteral("river_2027"))),
                 QStringLiteral("汀语号一年只能修改一次"));
        QVERIFY(server_->advanceClock(365 * kDayMs + kHourMs));
        // A year on, the session has long expired: the user signs in again.
        await(auth_->loginSms(phone_, DevServer::smsCode()));
        await(editor.changeXid(QStringLiteral("river_2027")));
        QCOMPARE(auth_->xid(), std::optional<QString>(QStringLiteral("river_2027")));
    }

    // The update check: what the server's answer offers to build 10.
    void updateOffers_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("skipped");  // 0: nothing postponed
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("forced");
        auto windows = [](QJsonValue latest, QJsonValue min, QString url) {
            return QJsonObject{{"windows", QJsonObject{{"latest_build", latest},
                                                       {"min_build", min},
                                                       {"url", url},
                                                       {"latest_name", "1.2.0"},
                                                       {"notes", "修复若干问题"}}}};
        };
        const QString url = QStringLiteral("https://example.invalid/tovi.exe");
        QTest::newRow("newer, optional") << windows(12, 0, url) << 0 << true << false;
        QTest::newRow("newer as text") << windows("12", "", url) << 0 << true << false;
        QTest::newRow("postponed") << windows(12, 0, url) << 12 << false << false;
        QTest::newRow("postponed, higher build now") << windows(13, 0, url) << 12 << true << false;
        QTest::newRow("forced despite postponing") << windows(12, 11, url) << 12 << true << true;
        QTest::newRow("same build") << windows(10, 0, url) << 0 << false << false;
        QTest::newRow("build not a number") << windows("abc", 0, url) << 0 << false << false;
        QTest::newRow("no address") << windows(12, 0, QString()) << 0 << false << false;
        QTest::newRow("not a web address")
            << windows(12, 11, QStringLiteral("file:///etc/passwd")) << 0 << false << false;
        QTest::newRow("no windows entry")
            << QJsonObject{{"android", QJsonObject{}}} << 0 << false << false;
        QTest::newRow("windows not an object")
            << QJsonObject{{"windows", "12"}} << 0 << false << false;
    }

    void updateOffers() {
        QFETCH(QJsonObject, answer);
        QFETCH(int, skipped);
        QFETCH(bool, offered);
        QFETCH(bool, forced);
        QVERIFY(server_->setAppVersion(answer));
        Preferences::store().remove(UpdateChecker::kSkipKey);
        if (skipped > 0) {
            UpdateChecker::postpone(skipped);
        }
        AppInfo::setForTests(QStringLiteral("1.0.0"), QStringLiteral("10"));
        UpdateChecker::resetForTests();
        const std::optional<UpdateOffer> offer = await(UpdateChecker::check());
        AppInfo::setForTests(std::nullopt, std::nullopt);
        QCOMPARE(offer.has_value(), offered);
        if (offer) {
            QCOMPARE(offer->forced, forced);
            QCOMPARE(offer->title(), QStringLiteral("发现新版本 1.2.0"));
            QVERIFY(offer->text().endsWith(QStringLiteral("当前版本：1.0.0 (10)")));
            QCOMPARE(offer->text().contains(QStringLiteral("当前版本已停止支持")), forced);
        }
        // Asked once per run.
        QVERIFY(!await(UpdateChecker::check()).has_value());
    }
};

QTEST_MAIN(TestSettingsAccount)
#include "test_settings_account.moc"

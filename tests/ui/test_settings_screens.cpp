// The settings, profile, diagnostics and update screens over the real
// development server: every row of the desktop settings panel opens its
// screen, and each screen's actions reach the server, the session and the
// user's eyes (rows, dialogs and notices).

#include "dev_server.h"
#include "pages/debug_info_page.h"
#include "pages/desktop/desktop_rail.h"
#include "pages/desktop/desktop_settings_panel.h"
#include "pages/edit_profile_page.h"
#include "pages/settings_general_page.h"
#include "pages/settings_pages.h"
#include "pages/settings_switches_page.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/perm_log.h"
#include "services/setting_service.h"
#include "services/token_store.h"
#include "services/update_checker.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/general_settings.h"
#include "state/profile_editor.h"
#include "task_await.h"
#include "utils/async.h"
#include "utils/link_text.h"
#include "widgets/avatar_crop_view.h"
#include "widgets/input_sheet.h"
#include "widgets/notice.h"
#include "widgets/picture_picker.h"
#include "widgets/update_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using tovi_test::await;

namespace {

QDialog *shownDialog() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

QString noticeText(QWidget *page) {
    Notice *n = Notice::current(page);
    return n ? n->text() : QString();
}

void click(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// What a screen reader could not name: every control, and every widget the
// keyboard can reach, needs a name.
QStringList unnamedControls(QWidget *root) {
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w) || (w->focusPolicy() & Qt::TabFocus);
        if (!control || w->isHidden()) {
            continue;
        }
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) {
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                              : w->objectName());
        }
    }
    return out;
}

}  // namespace

class TestSettingsScreens : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<AuthState> auth_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<QWidget> window_;
    int phone_ = 0;

    // A signed-in user with the settings screens over a blank home screen.
    void openHome() {
        auth_ = std::make_unique<AuthState>();
        await(auth_->loginSms(QStringLiteral("1360000%1").arg(++phone_, 4, 10, QLatin1Char('0')),
                              DevServer::smsCode()));
        router_ = std::make_unique<Router>();
        router_->setGuardSource([] { return GuardInput{false, TokenStore::signedIn(), false}; });
        router_->registerPage(QStringLiteral("/home"), [](const RouteMatch &, Router &) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("home"));
            return w;
        });
        registerSettingsPages(*router_, *auth_);
        window_ = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->view());
        window_->resize(900, 640);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        router_->go(QStringLiteral("/home"));
    }

    template <typename Page>
    Page *push(const char *route) {
        startDetached(router_->push(QString::fromLatin1(route)));
        auto *page = qobject_cast<Page *>(router_->currentPage());
        if (page && !QTest::qWaitForWindowExposed(page)) {
            return nullptr;
        }
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(home_.path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        LocalDB::instance().setDirectoryForTests(home_.path());
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
        Notice::timings().desktopMs = 5000;
        Notice::timings().notOfferedMs = 5000;
    }

    void init() { openHome(); }

    void cleanup() {
        window_.reset();
        router_.reset();
        await(WsClient::instance().disconnect());
        auth_.reset();
        if (!server_->isRunning()) {
            QVERIFY(server_->restart());
        }
    }

    void cleanupTestCase() {
        server_.reset();
        LocalDB::instance().closeForTests();
    }

    // Every row of the desktop settings panel opens its screen, by mouse and
    // by keyboard.
    void panelRowsOpenTheirScreens_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("profile card") << "profileCard"
                                      << "/me/edit"
                                      << "editProfilePage"
                                      << "个人信息";
        QTest::newRow("消息通知") << "notificationsItem"
                                  << "/settings/notifications"
                                  << "settingsNotificationsPage"
                                  << "消息通知";
        QTest::newRow("隐私防护") << "privacyItem"
                                  << "/settings/privacy"
                                  << "settingsPrivacyPage"
                                  << "隐私防护";
        QTest::newRow("通用") << "generalItem"
                              << "/settings/general"
                              << "settingsGeneralPage"
                              << "通用";
        QTest::newRow("账号与安全") << "accountSecurityItem"
                                    << "/settings/account-security"
                                    << "settingsAccountSecurityPage"
                                    << "账号安全";
        QTest::newRow("调试信息") << "debugItem"
                                  << "/settings/debug"
                                  << "debugInfoPage"
                                  << "调试信息";
    }

    void panelRowsOpenTheirScreens() {
        QFETCH(QString, row);
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(QString, title);
        DesktopSettingsPanel panel(*auth_, router_.get());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(unnamedControls(&panel).join(QLatin1Char(',')), QString());
        auto *item = panel.findChild<QWidget *>(row);
        QVERIFY(item);
        click(item);
        QCOMPARE(router_->currentLocation(), route);
        auto *shown = qobject_cast<SettingsPageFrame *>(router_->currentPage());
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), page);
        QCOMPARE(shown->title(), title);
        click(shown->backButton());
        QCOMPARE(router_->currentLocation(), QStringLiteral("/home"));

        item->setFocus();
        QTest::keyClick(item, Qt::Key_Return);
        QCOMPARE(router_->currentLocation(), route);
    }

    // Every screen reachable from the settings panel names each of its
    // controls, loaded or not.
    void everyControlIsNamed_data() {
        QTest::addColumn<QString>("route");
        for (const char *route :
             {"/me/edit", "/me/settings", "/settings/notifications", "/settings/privacy",
              "/settings/general", "/settings/account-security", "/settings/identity-verify",
              "/settings/debug"}) {
            QTest::newRow(route) << QString::fromLatin1(route);
        }
    }

    void everyControlIsNamed() {
        QFETCH(QString, route);
        startDetached(router_->push(route));
        QWidget *page = router_->currentPage();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *frame = qobject_cast<SettingsPageFrame *>(page);
        QVERIFY(frame);
        QCOMPARE(unnamedControls(page).join(QLatin1Char(',')), QString());
        QTRY_VERIFY(!frame->isBusy());
        QCOMPARE(unnamedControls(page).join(QLatin1Char(',')), QString());
    }

    void railAvatarAsksForTheProfile() {
        DesktopRail rail;
        rail.setProfile(QString(), QStringLiteral("林"));
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        QSignalSpy asked(&rail, &DesktopRail::profileRequested);
        auto *avatar = rail.findChild<QWidget *>(QStringLiteral("railAvatar"));
        QVERIFY(avatar->accessibleName().startsWith(QStringLiteral("个人信息")));
        click(avatar);
        QCOMPARE(asked.size(), 1);
    }

    // A switch turned on the screen shows at once and is stored on the
    // server; a privacy change the server never gets comes back with a notice.
    void switchesShowAtOnceAndSync() {
        auto *page = push<SettingsPrivacyPage>("/settings/privacy");
        QVERIFY(page);
        QTRY_VERIFY(!page->isBusy());
        SettingsSwitchRow *phone = page->row(QStringLiteral("privacy_phone"));
        QVERIFY(phone->isOn());
        QCOMPARE(phone->toggle()->accessibleName(), QStringLiteral("允许通过手机号查找"));
        click(phone->toggle());
        QVERIFY(!phone->isOn());
        QTRY_COMPARE(await(SettingService::get()).value(QStringLiteral("privacy_phone")),
                     QJsonValue(true));

        server_->stop();
        click(phone);  // the whole row turns it too
        QVERIFY(phone->isOn());
        QTRY_VERIFY(noticeText(page).startsWith(QStringLiteral("保存失败：")));
        QVERIFY(!phone->isOn());

        click(page->findChild<QWidget *>(QStringLiteral("blacklistRow")));
        QCOMPARE(noticeText(page), QStringLiteral("黑名单 功能开发中"));
    }

    // The cache row shows the measured size before and after clearing; a
    // cancelled dialog changes nothing.
    void clearingTheCache() {
        QTemporaryDir cache;
        QFile f(cache.filePath(QStringLiteral("pic.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * 1024 * 1024, 'x'));
        f.close();
        GeneralSettings::setCacheFoldersForTests({cache.path()});
        auto *page = push<SettingsGeneralPage>("/settings/general");
        QTRY_COMPARE(page->cacheRow()->value(), QStringLiteral("3.0 MB"));
        QCOMPARE(page->versionRow()->value(), QStringLiteral(TOVI_VERSION "+" TOVI_BUILD_NUMBER));

        click(page->cacheRow());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("清空缓存"));
        QVERIFY(dialog->accessibleDescription().startsWith(QStringLiteral("当前缓存约 3.0 MB\n")));
        dialog->findChild<QPushButton *>(QStringLiteral("confirmCancel"))->click();
        QTest::qWait(50);
        QVERIFY(QFile::exists(f.fileName()));

        click(page->cacheRow());
        QTRY_VERIFY((dialog = shownDialog()));
        dialog->findChild<QPushButton *>(QStringLiteral("confirmAccept"))->click();
        QTRY_COMPARE(noticeText(page), QStringLiteral("缓存已清理"));
        QTRY_COMPARE(page->cacheRow()->value(), QStringLiteral("0 B"));
        QVERIFY(!QFile::exists(f.fileName()));
        GeneralSettings::setCacheFoldersForTests({});
    }

    void clearingAllChatRecords() {
        auto *page = push<SettingsGeneralPage>("/settings/general");
        click(page->findChild<QWidget *>(QStringLiteral("clearMessagesRow")));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("清空所有聊天记录"));
        dialog->findChild<QPushButton *>(QStringLiteral("confirmAccept"))->click();
        QTRY_VERIFY(noticeText(page).startsWith(QStringLiteral("已清空 ")));
        QVERIFY(noticeText(page).endsWith(QStringLiteral(" 条本地记录")));
    }

    // Nickname and signature through their dialogs; the rows follow the session.
    void editingNicknameAndSignature() {
        auto *page = push<EditProfilePage>("/me/edit");
        click(page->nicknameRow());
        InputSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = qobject_cast<InputSheet *>(shownDialog())));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("修改昵称"));
        QVERIFY(sheet->lineEdit()->hasFocus());
        sheet->lineEdit()->setText(QStringLiteral(" 林小溪 "));
        sheet->saveButton()->click();
        QTRY_COMPARE(page->nicknameRow()->value(), QStringLiteral("林小溪"));
        QTRY_COMPARE(noticeText(page), QStringLiteral("已保存"));

        // Cancelling sends nothing.
        click(page->signatureRow());
        QTRY_VERIFY((sheet = qobject_cast<InputSheet *>(shownDialog())));
        QTest::keyClick(sheet->textEdit(), Qt::Key_Escape);
        QTRY_VERIFY(!shownDialog());
        QCOMPARE(auth_->signature().value_or(QString()), QString());

        click(page->signatureRow());
        QTRY_VERIFY((sheet = qobject_cast<InputSheet *>(shownDialog())));
        sheet->textEdit()->insertPlainText(QStringLiteral("山川湖海"));
        sheet->saveButton()->click();
        QTRY_COMPARE(page->signatureRow()->value(), QStringLiteral("山川湖海"));
    }

    // The 汀语号 dialog keeps itself open with the rule's message; a change
    // within the year shows the days left instead.
    void xidDialog() {
        auto *page = push<EditProfilePage>("/me/edit");
        const QString current = auth_->xid().value_or(QString());
        click(page->xidRow());
        InputSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = qobject_cast<InputSheet *>(shownDialog())));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("修改 汀语号"));
        QCOMPARE(sheet->lineEdit()->maxLength(), 20);
        sheet->lineEdit()->setText(QStringLiteral("1abcdef"));
        sheet->saveButton()->click();
        QCOMPARE(sheet->error(), QStringLiteral("需以字母开头，仅含字母/数字/下划线"));
        QVERIFY(sheet->isVisible());
        sheet->lineEdit()->setText(current);
        sheet->saveButton()->click();
        QCOMPARE(sheet->error(), QStringLiteral("与当前 汀语号相同"));
        sheet->lineEdit()->setText(QStringLiteral("  river_2026 "));
        sheet->saveButton()->click();
        QTRY_COMPARE(page->xidRow()->value(), QStringLiteral("river_2026"));
        QTRY_COMPARE(noticeText(page), QStringLiteral("汀语号已修改"));

        click(page->xidRow());
        QDialog *info = nullptr;
        QTRY_VERIFY((info = shownDialog()));
        QCOMPARE(info->windowTitle(), QStringLiteral("暂时无法修改"));
        QCOMPARE(info->accessibleDescription(),
                 QStringLiteral("汀语号一年只能修改一次，还需等待 364 天。"));
        info->findChild<QPushButton *>(QStringLiteral("infoClose"))->click();
        QTRY_VERIFY(!shownDialog());
    }

    // Pick, frame, upload: the progress shows on the row, the new picture in
    // the session; a cancelled pick or framing uploads nothing.
    void avatarPickCropUpload() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QImage wide(800, 400, QImage::Format_RGB32);
        wide.fill(Qt::darkGreen);
        QVERIFY(wide.save(path));
        std::optional<QString> picked;
        PicturePicker::setPickerForTests(
            [&picked](QWidget *) -> QCoro::Task<std::optional<QString>> {
                // A copy: the next pick answers the same.
                std::optional<QString> answer = picked;
                co_return answer;
            });
        auto *page = push<EditProfilePage>("/me/edit");

        picked.reset();
        await(page->editAvatar());
        QVERIFY(!page->cropping());

        picked = path;
        await(page->editAvatar());
        QVERIFY(page->cropping());
        QVERIFY(page->cropView()->hasFocus());
        // The framing step is laid out: hint, picture and buttons one under
        // the other, none on top of another.
        auto placed = [page](QWidget *w) { return QRect(w->mapTo(page, QPoint()), w->size()); };
        const QRect hint = placed(page->findChild<QWidget *>(QStringLiteral("cropHint")));
        const QRect picture = placed(page->cropView());
        const QRect use = placed(page->findChild<QWidget *>(QStringLiteral("cropUse")));
        QVERIFY2(hint.bottom() < picture.top() && picture.bottom() < use.top(),
                 qPrintable(QStringLiteral("hint %1, picture %2, button %3")
                                .arg(hint.top())
                                .arg(picture.top())
                                .arg(use.top())));
        // The frame is a square of the picture's height, wherever it is moved.
        QCOMPARE(page->cropView()->sourceRect().width(), 400.0);
        QTest::keyClick(page->cropView(), Qt::Key_Left);
        QTest::keyClick(page->cropView(), Qt::Key_Escape);
        QVERIFY(!page->cropping());
        QVERIFY(!auth_->avatarUrl().has_value() || auth_->avatarUrl()->isEmpty());

        await(page->editAvatar());
        QCOMPARE(page->cropView()->cropped(64).size(), QSize(64, 64));
        startDetached(page->useCrop());
        QVERIFY(page->editor()->uploading());
        QTRY_VERIFY(!page->editor()->uploading());
        QTRY_COMPARE(noticeText(page), QStringLiteral("头像已更新"));
        QVERIFY(auth_->avatarUrl().value_or(QString()).contains(QStringLiteral("/uploads/")));
        PicturePicker::setPickerForTests({});
    }

    // The optional offer closes and remembers "暂不更新"; the forced one
    // cannot be dismissed; "去下载" hands only http(s) to the browser.
    void updateDialogs() {
        QList<QUrl> opened;
        auto previous = LinkText::setOpener([&opened](const QUrl &u) {
            opened << u;
            return true;
        });
        UpdateOffer offer;
        offer.latestBuild = 42;
        offer.url = QStringLiteral("https://example.invalid/tovi-42.exe");
        offer.latestName = QStringLiteral("2.0");
        offer.currentVersion = QStringLiteral("1.0");
        offer.currentBuild = 7;

        auto *optional = new UpdateDialog(offer, window_.get());
        optional->setAttribute(Qt::WA_DeleteOnClose);
        optional->open();
        QCOMPARE(optional->windowTitle(), QStringLiteral("发现新版本 2.0"));
        QPointer<UpdateDialog> guard(optional);
        optional->laterButton()->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(Preferences::store().value(UpdateChecker::kSkipKey).toInt(), 42);

        offer.forced = true;
        auto *forced = new UpdateDialog(offer, window_.get());
        forced->open();
        QVERIFY(!forced->laterButton());
        QVERIFY(forced->closeButton()->isHidden());
        QTest::keyClick(forced, Qt::Key_Escape);
        forced->reject();
        QVERIFY(forced->isVisible());
        forced->downloadButton()->click();
        QVERIFY(forced->isVisible());
        QCOMPARE(opened, QList<QUrl>{QUrl(offer.url)});
        delete forced;
        LinkText::setOpener(std::move(previous));
    }

    // The desktop's device rows, the empty log, a re-run and copying it.
    void debugInfo() {
        PermLog::clear();
        auto *page = push<DebugInfoPage>("/settings/debug");
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(page->valueOf(QStringLiteral("手机品牌")), QStringLiteral("N/A"));
        QCOMPARE(page->valueOf(QStringLiteral("推送 CID")), QStringLiteral("(未获取)"));
        QCOMPARE(page->valueOf(QStringLiteral("通知权限")), QStringLiteral("已授权"));
        QCOMPARE(page->logText(), QStringLiteral("(暂无日志)"));
        QCOMPARE(page->refreshButton()->toolTip(), QStringLiteral("刷新"));

        page->rerunButton()->click();
        QTRY_VERIFY(page->logText().endsWith(QStringLiteral("权限流程结束")));
        QVERIFY(page->logText().contains(QStringLiteral("手动触发：已清除")));
        QCOMPARE(page->valueOf(QStringLiteral("perm_notif_done")), QStringLiteral("true"));

        page->copyButton()->click();
        QTRY_COMPARE(noticeText(page), QStringLiteral("已复制到剪贴板"));
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(copied.startsWith(QStringLiteral("=== 设备信息 ===\n手机品牌: N/A\n")));
        QVERIFY(copied.contains(QStringLiteral("\n\n=== 权限引导日志 ===\n")));
    }
};

QTEST_MAIN(TestSettingsScreens)
#include "test_settings_screens.moc"

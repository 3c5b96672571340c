// The phone group screens by route against the dev server: what a plain
// member sees on "群聊信息", an administrator's menus on "群管理", the
// all-members mute, creating a group with no name, and the group going away.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/create_group_page.h"
#include "pages/group_info_page.h"
#include "pages/group_manage_page.h"
#include "pages/group_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "state/group_settings_controller.h"
#include "task_await.h"
#include "unnamed_controls.h"
#include "utils/async.h"
#include "widgets/friend_picker.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"
#include "widgets/notice.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestGroupPages : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> owner_;
    std::unique_ptr<ServerTestUser> admin_;
    std::unique_ptr<ServerTestUser> member_;
    QString groupId_;

    void signInAs(const ServerTestUser &u) {
        tovi_test::await(WsClient::instance().disconnect());
        tovi_test::await(TokenStore::save(u.token, u.id));
        tovi_test::await(WsClient::instance().connect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }

    std::unique_ptr<Router> router(ConversationState &conversations) {
        auto r = std::make_unique<Router>();
        r->setGuardSource([] { return GuardInput{false, true, false}; });
        r->registerPage(QStringLiteral("/home"),
                        [](const RouteMatch &, Router &) { return new QWidget; });
        registerGroupPages(*r, conversations);
        r->view()->resize(400, 760);
        r->view()->show();
        r->go(QStringLiteral("/home"));
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(data_.path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        Notice::timings().phoneMs = 5000;
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        LocalDB::instance().setDirectoryForTests(data_.path());
        WsEvents::instance().bind();
        owner_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13830000001"));
        admin_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13830000002"));
        member_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13830000003"));
        QVERIFY(admin_->call("PATCH", "/user/me", QJsonObject{{"nickname", "阿管"}}).ok());
        QVERIFY(member_->call("PATCH", "/user/me", QJsonObject{{"nickname", "小民"}}).ok());
        const ServerReply g = owner_->call(
            "POST", "/groups",
            QJsonObject{{"name", "读书会"}, {"member_ids", QJsonArray{admin_->id, member_->id}}});
        QVERIFY(g.ok());
        groupId_ = g.obj().value("id").toString();
        QVERIFY(owner_->call("POST", "/groups/" + groupId_ + "/admins/" + admin_->id).ok());
    }
    void cleanupTestCase() {
        tovi_test::await(WsClient::instance().disconnect());
        AppPaths::resetForTests();
    }

    void plainMemberOnTheInformationScreen() {
        signInAs(*member_);
        ConversationState conversations;  // not loaded: the group has no conversation here
        auto r = router(conversations);
        startDetached(r->push("/group-info/" + groupId_));
        QTRY_VERIFY(qobject_cast<GroupInfoPage *>(r->currentPage()));
        auto *page = qobject_cast<GroupInfoPage *>(r->currentPage());
        QTRY_VERIFY(page->controller()->loadedOnce() && !page->controller()->loading());
        QCOMPARE(page->titleLabel()->text(), QStringLiteral("群聊信息"));
        QCOMPARE(page->nameLabel()->text(), QStringLiteral("读书会"));
        QCOMPARE(page->countLabel()->text(), QStringLiteral("3 人"));
        QVERIFY(!page->settingsButton()->isVisible());
        QVERIFY(!page->allMembersLink()->isVisible());
        GroupMemberModel *chips = page->memberGrid()->chipModel();
        QCOMPARE(chips->rowCount(), 3);  // no "添加" / "移除" tiles
        for (const MemberChip &c : chips->chips()) {
            QVERIFY(!c.isAdd && !c.isRemove && !c.hasMenu);
        }
        QVERIFY(!page->nameRow()->findChild<QLabel *>("rowChevron")->isVisible());
        page->onTapMember(owner_->id);
        QTest::qWait(50);
        QCOMPARE(r->currentPage(), page);  // a plain member opens no card
        QCOMPARE(page->leaveRow()->text(), QStringLiteral("退出群聊"));
        // No conversation to pin: only the notice, the switch stays off.
        QTest::mouseClick(page->pinSwitch(), Qt::LeftButton);
        QTRY_COMPARE(Notice::current(page) ? Notice::current(page)->text() : QString(),
                     QStringLiteral("已置顶"));
        QVERIFY(!page->pinSwitch()->isChecked());
        QCOMPARE(tovi_test::unnamedControls(page), QStringList());
        if (const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR"); !dir.isEmpty()) {
            r->view()->grab().save(dir + "/group_info_member.png");
        }
    }

    void administratorOnTheManagementScreen() {
        signInAs(*admin_);
        ConversationState conversations;
        auto r = router(conversations);
        startDetached(r->push("/group-manage/" + groupId_));
        QTRY_VERIFY(qobject_cast<GroupManagePage *>(r->currentPage()));
        auto *page = qobject_cast<GroupManagePage *>(r->currentPage());
        QTRY_VERIFY(page->controller()->loadedOnce() && !page->controller()->loading());
        QCOMPARE(page->menuFor(admin_->id), QStringList());  // its own row
        QCOMPARE(page->menuFor(owner_->id), QStringList());
        QCOMPARE(page->menuFor(member_->id), QStringList{"移除"});
        QVERIFY(!page->dissolveRow()->isVisible());
        QVERIFY(page->addRow()->isVisible());

        // The all-members mute reaches the server and the screen.
        QVERIFY(!page->muteAllSwitch()->isChecked());
        QTest::mouseClick(page->muteAllSwitch(), Qt::LeftButton);
        QTRY_VERIFY(page->controller()->group().muteAll());
        QVERIFY(page->muteAllSwitch()->isChecked());
        QVERIFY(owner_->call("GET", "/groups/" + groupId_).obj().value("mute_all").toBool());
        startDetached(page->toggleMuteAll(false));
        QTRY_VERIFY(!page->controller()->group().muteAll());

        // The owner's menus: appoint or dismiss, then remove.
        signInAs(*owner_);
        startDetached(r->push("/group-manage/" + groupId_));
        QTRY_VERIFY(r->currentPage() != page && qobject_cast<GroupManagePage *>(r->currentPage()));
        auto *owners = qobject_cast<GroupManagePage *>(r->currentPage());
        QTRY_VERIFY(owners->controller()->loadedOnce() && !owners->controller()->loading());
        QCOMPARE(owners->menuFor(admin_->id), (QStringList{"取消管理员", "移除"}));
        QCOMPARE(owners->menuFor(member_->id), (QStringList{"设为管理员", "移除"}));
        QVERIFY(owners->dissolveRow()->isVisible());
        QCOMPARE(tovi_test::unnamedControls(owners), QStringList());
        if (const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR"); !dir.isEmpty()) {
            r->view()->grab().save(dir + "/group_manage_owner.png");
        }
    }

    void createWithoutANameThenTheGroupGoesAway() {
        signInAs(*owner_);
        QVERIFY(owner_->call("POST", "/friends/requests", QJsonObject{{"target_id", member_->id}})
                    .ok());
        const QJsonArray reqs = member_->call("GET", "/friends/requests").list();
        QVERIFY(member_
                    ->call("POST", "/friends/requests/" +
                                       reqs.at(0).toObject().value("id").toVariant().toString() +
                                       "/accept")
                    .ok());
        ConversationState conversations;
        auto r = router(conversations);
        startDetached(r->push("/create-group"));
        QTRY_VERIFY(qobject_cast<CreateGroupPage *>(r->currentPage()));
        auto *page = qobject_cast<CreateGroupPage *>(r->currentPage());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->doneButton()->text(), QStringLiteral("完成"));
        QCOMPARE(tovi_test::unnamedControls(page), QStringList());
        QVERIFY(!page->doneButton()->isEnabled());
        startDetached(page->create());
        QTRY_COMPARE(Notice::current(page) ? Notice::current(page)->text() : QString(),
                     QStringLiteral("请至少选择一位好友"));
        page->picker()->toggle(member_->id);
        QCOMPARE(page->doneButton()->text(), QStringLiteral("完成(1)"));
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(r->currentLocation().startsWith("/chat/group:"));
        const QString loc = r->currentLocation();
        const QString gid = Router::match(loc).queryValue("group");
        QVERIFY(!gid.isEmpty());
        QCOMPARE(loc, CreateGroupPage::chatLocation(gid, QStringLiteral("群聊")));
        QCOMPARE(owner_->call("GET", "/groups/" + gid).obj().value("name").toString(),
                 QStringLiteral("群聊"));

        // The information screen leaves for "/home" when its group is dissolved,
        // not when another one is.
        startDetached(r->push("/group-info/" + groupId_));
        QTRY_VERIFY(qobject_cast<GroupInfoPage *>(r->currentPage()));
        QVERIFY(owner_->call("DELETE", "/groups/" + gid).ok());
        QTest::qWait(300);
        QVERIFY(qobject_cast<GroupInfoPage *>(r->currentPage()));
        QVERIFY(owner_->call("DELETE", "/groups/" + groupId_).ok());
        QTRY_COMPARE(r->currentLocation(), QStringLiteral("/home"));
    }
};

QTEST_MAIN(TestGroupPages)
#include "test_group_pages.moc"

// The group settings panel against the dev server: what the owner, an
// administrator and a plain member are offered; the owner appointing,
// inviting, renaming, changing the picture and the announcement; refusals
// shown as notices; another member's change arriving live; leaving.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/chat_find_bar.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_group_settings.h"
#include "pages/desktop/invite_members_dialog.h"
#include "pages/shell_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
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
#include "widgets/confirm_dialog.h"
#include "widgets/friend_picker.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"
#include "widgets/multiline_prompt_dialog.h"
#include "widgets/notice.h"
#include "widgets/text_prompt_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

template <typename T>
T *shown() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

void answerConfirm(bool yes) {
    QTRY_VERIFY(shown<ConfirmDialog>());
    QTest::mouseClick(
        shown<ConfirmDialog>()->findChild<QPushButton *>(yes ? "confirmAccept" : "confirmCancel"),
        Qt::LeftButton);
}

const MemberChip *chipOf(DesktopGroupSettings &panel, const QString &id) {
    GroupMemberModel *m = panel.memberGrid()->chipModel();
    return m->chipAt(m->rowOf(id));
}

// Right-clicks the chip; the texts of the menu that opens (none: empty).
QStringList menuOn(DesktopGroupSettings &panel, const QString &id) {
    GroupMemberGrid *grid = panel.memberGrid();
    const QRect r = grid->visualRect(grid->chipModel()->index(grid->chipModel()->rowOf(id)));
    QContextMenuEvent ev(QContextMenuEvent::Mouse, r.center(),
                         grid->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(grid->viewport(), &ev);
    QStringList texts;
    if (QMenu *menu = panel.chipMenu()) {
        for (QAction *a : menu->actions()) {
            texts << a->text();
        }
        menu->close();
    }
    return texts;
}

QString noticeText(QWidget *w) {
    Notice *n = Notice::current(w);
    return n ? n->text() : QString();
}

}  // namespace

class TestGroupSettings : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> owner_;
    std::unique_ptr<ServerTestUser> admin_;
    std::unique_ptr<ServerTestUser> member_;
    std::unique_ptr<ServerTestUser> friend_;
    std::unique_ptr<QWidget> window_;
    QString groupId_;

    void signInAs(const ServerTestUser &u) {
        tovi_test::await(WsClient::instance().disconnect());
        tovi_test::await(TokenStore::save(u.token, u.id));
        tovi_test::await(WsClient::instance().connect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }

    std::unique_ptr<DesktopGroupSettings> openPanel(ConversationState *conversations,
                                                    std::function<void()> closed = {}) {
        auto panel = std::make_unique<DesktopGroupSettings>(
            groupId_, "group:" + groupId_, conversations, [] {}, std::move(closed), window_.get());
        panel->resize(280, 680);
        panel->show();
        return panel;
    }

    static void befriend(ServerTestUser &a, ServerTestUser &b) {
        QVERIFY(a.call("POST", "/friends/requests", QJsonObject{{"target_id", b.id}}).ok());
        const QJsonArray reqs = b.call("GET", "/friends/requests").list();
        QVERIFY(!reqs.isEmpty());
        const QString reqId = reqs.at(0).toObject().value("id").toVariant().toString();
        QVERIFY(b.call("POST", "/friends/requests/" + reqId + "/accept").ok());
    }

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(data_.path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        Notice::timings().desktopMs = 5000;
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        LocalDB::instance().setDirectoryForTests(data_.path());
        WsEvents::instance().bind();
        owner_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13810000001"));
        admin_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13810000002"));
        member_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13810000003"));
        friend_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13810000004"));
        QVERIFY(owner_->call("PATCH", "/user/me", QJsonObject{{"nickname", "老板"}}).ok());
        QVERIFY(admin_->call("PATCH", "/user/me", QJsonObject{{"nickname", "阿管"}}).ok());
        QVERIFY(member_->call("PATCH", "/user/me", QJsonObject{{"nickname", "小民"}}).ok());
        QVERIFY(friend_->call("PATCH", "/user/me", QJsonObject{{"nickname", "好友"}}).ok());
        befriend(*owner_, *friend_);
        const ServerReply g = owner_->call(
            "POST", "/groups",
            QJsonObject{{"name", "周末爬山"}, {"member_ids", QJsonArray{admin_->id, member_->id}}});
        QVERIFY(g.ok());
        groupId_ = g.obj().value("id").toString();
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanupTestCase() {
        window_.reset();
        tovi_test::await(WsClient::instance().disconnect());
        AppPaths::resetForTests();
    }

    void ownerManagesTheGroup() {
        signInAs(*owner_);
        auto panel = openPanel(nullptr);
        GroupSettingsController *c = panel->controller();
        QTRY_VERIFY(c->loadedOnce() && !c->loading());
        QCOMPARE(panel->nameLabel()->text(), QStringLiteral("周末爬山"));
        QCOMPARE(panel->countLabel()->text(), QStringLiteral("3 位成员"));
        QCOMPARE(panel->membersCaption()->text(), QStringLiteral("群成员 (3)"));
        QVERIFY(panel->editButton()->isVisible());
        QVERIFY(panel->avatarButton()->isEnabled());
        QVERIFY(panel->announcementCard()->isVisible());  // "设置群公告" for managers
        QVERIFY(!panel->searchField()->isVisible());
        QCOMPARE(panel->dangerButton()->text(), QStringLiteral("解散群聊"));
        GroupMemberModel *chips = panel->memberGrid()->chipModel();
        QVERIFY(chips->chipAt(chips->rowCount() - 1)->isAdd);
        QCOMPARE(chipOf(*panel, owner_->id)->name, QStringLiteral("我"));
        QCOMPARE(chipOf(*panel, owner_->id)->role, 2);
        QVERIFY(!chipOf(*panel, owner_->id)->kickable);
        QVERIFY(menuOn(*panel, owner_->id).isEmpty());
        QCOMPARE(menuOn(*panel, admin_->id), (QStringList{"移出群聊", "设为管理员", "转让群主"}));
        QVERIFY(panel->muteAllRow()->isVisible());

        // Appointing asks first; cancelling changes nothing.
        startDetached(panel->toggleAdmin(admin_->id));
        answerConfirm(false);
        QTest::qWait(100);
        QCOMPARE(chipOf(*panel, admin_->id)->role, 0);
        startDetached(panel->toggleAdmin(admin_->id));
        QTRY_VERIFY(shown<ConfirmDialog>());
        QCOMPARE(shown<ConfirmDialog>()->windowTitle(), QStringLiteral("设 \"阿管\" 为管理员？"));
        answerConfirm(true);
        QTRY_COMPARE(chipOf(*panel, admin_->id)->role, 1);
        QCOMPARE(menuOn(*panel, admin_->id), (QStringList{"移出群聊", "撤销管理员", "转让群主"}));

        // Inviting: only friends who are not members, in the compact picker.
        QTest::mouseClick(
            panel->memberGrid()->viewport(), Qt::LeftButton, {},
            panel->memberGrid()->visualRect(chips->index(chips->rowCount() - 1)).center());
        QTRY_VERIFY(shown<InviteMembersDialog>());
        InviteMembersDialog *invite = shown<InviteMembersDialog>();
        QCOMPARE(invite->windowTitle(), QStringLiteral("邀请成员"));
        QCOMPARE(invite->inviteButton()->text(), QStringLiteral("邀请 (0)"));
        QVERIFY(!invite->inviteButton()->isEnabled());
        invite->picker()->toggle(friend_->id);
        QCOMPARE(invite->inviteButton()->text(), QStringLiteral("邀请 (1)"));
        QTest::mouseClick(invite->inviteButton(), Qt::LeftButton);
        QTRY_COMPARE(c->members().size(), 4);
        QTRY_COMPARE(panel->countLabel()->text(), QStringLiteral("4 位成员"));
        QVERIFY(chipOf(*panel, friend_->id));
        // Nobody left to invite.
        startDetached(panel->inviteMembers());
        QTRY_COMPARE(noticeText(panel.get()), QStringLiteral("所有好友都已在群中"));
        QVERIFY(!shown<InviteMembersDialog>());

        // Renaming.
        QTest::mouseClick(panel->editButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<TextPromptDialog>());
        TextPromptDialog *prompt = shown<TextPromptDialog>();
        QCOMPARE(prompt->windowTitle(), QStringLiteral("修改群名称"));
        QCOMPARE(prompt->field()->text(), QStringLiteral("周末爬山"));
        prompt->field()->setText(QStringLiteral("  周日爬山  "));
        QTest::mouseClick(prompt->findChild<QPushButton *>("promptOk"), Qt::LeftButton);
        QTRY_COMPARE(panel->nameLabel()->text(), QStringLiteral("周日爬山"));

        // The announcement: set, then spaces only clear it.
        QTest::mouseClick(panel->announcementButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<MultilinePromptDialog>());
        shown<MultilinePromptDialog>()->field()->setPlainText(QStringLiteral("周日早上八点集合"));
        QTest::mouseClick(shown<MultilinePromptDialog>()->findChild<QPushButton *>("promptOk"),
                          Qt::LeftButton);
        QTRY_COMPARE(c->group().announcement(), QStringLiteral("周日早上八点集合"));
        startDetached(panel->editAnnouncement());
        QTRY_VERIFY(shown<MultilinePromptDialog>());
        QCOMPARE(shown<MultilinePromptDialog>()->field()->toPlainText(),
                 QStringLiteral("周日早上八点集合"));
        shown<MultilinePromptDialog>()->field()->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(shown<MultilinePromptDialog>()->findChild<QPushButton *>("promptOk"),
                          Qt::LeftButton);
        QTRY_COMPARE(c->group().announcement(), QString());

        // A refused announcement is reported and changes nothing.
        startDetached(panel->editAnnouncement());
        QTRY_VERIFY(shown<MultilinePromptDialog>());
        shown<MultilinePromptDialog>()->field()->setPlainText(QString(1001, QChar(u'长')));
        QTest::mouseClick(shown<MultilinePromptDialog>()->findChild<QPushButton *>("promptOk"),
                          Qt::LeftButton);
        QTRY_COMPARE(noticeText(panel.get()), QStringLiteral("设置失败: 群公告不能超过 1000 个字"));
        QCOMPARE(c->group().announcement(), QString());

        // A new picture, uploaded as an image.
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = data_.path() + "/avatar.png";
        QVERIFY(img.save(path));
        QSignalSpy progressed(panel->uploadProgress(), &QProgressBar::valueChanged);
        startDetached(panel->changeAvatarFrom(path));
        QVERIFY(panel->uploadProgress()->isVisible());
        QTRY_COMPARE(noticeText(panel.get()), QStringLiteral("群头像已更新"));
        QVERIFY(!progressed.isEmpty());
        QCOMPARE(progressed.last().at(0).toInt(), 100);
        QVERIFY(!c->group().avatarUrl().isEmpty());
        QVERIFY(!panel->uploadProgress()->isVisible());
        QCOMPARE(tovi_test::unnamedControls(panel.get()), QStringList());
        if (const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR"); !dir.isEmpty()) {
            panel->grab().save(dir + "/group_settings_owner.png");
        }
        startDetached(panel->changeAvatarFrom(data_.path() + "/missing.png"));
        QTRY_VERIFY(noticeText(panel.get()).startsWith(QStringLiteral("上传失败: ")));
    }

    void whatAnAdministratorAndAMemberAreOffered() {
        signInAs(*admin_);
        {
            auto panel = openPanel(nullptr);
            QTRY_VERIFY(panel->controller()->loadedOnce() && !panel->controller()->loading());
            QCOMPARE(panel->controller()->myRole(), MemberRecord::admin);
            QVERIFY(panel->editButton()->isVisible());
            QVERIFY(chipOf(*panel, member_->id)->kickable);
            QVERIFY(!chipOf(*panel, admin_->id)->kickable);
            QVERIFY(!chipOf(*panel, owner_->id)->kickable);
            QCOMPARE(menuOn(*panel, member_->id), QStringList{"移出群聊"});
            QVERIFY(menuOn(*panel, owner_->id).isEmpty());
            QCOMPARE(panel->dangerButton()->text(), QStringLiteral("退出群聊"));
            QVERIFY(panel->muteAllRow()->isVisible());
            // An administrator without friends outside the group.
            startDetached(panel->inviteMembers());
            QTRY_COMPARE(noticeText(panel.get()), QStringLiteral("所有好友都已在群中"));
        }
        signInAs(*member_);
        auto panel = openPanel(nullptr);
        QTRY_VERIFY(panel->controller()->loadedOnce() && !panel->controller()->loading());
        QVERIFY(!panel->editButton()->isVisible());
        QVERIFY(!panel->avatarButton()->isEnabled());
        QVERIFY(!panel->announcementCard()->isVisible());  // no announcement, no right to set one
        GroupMemberModel *chips = panel->memberGrid()->chipModel();
        for (const MemberChip &chip : chips->chips()) {
            QVERIFY(!chip.isAdd);
            QVERIFY(!chip.kickable);
            QVERIFY(menuOn(*panel, chip.id).isEmpty());
        }
        QCOMPARE(panel->dangerButton()->text(), QStringLiteral("退出群聊"));
        QVERIFY(!panel->muteAllRow()->isVisible());
        QVERIFY(panel->findButton()->isVisible());
        QCOMPARE(tovi_test::unnamedControls(panel.get()), QStringList());
        if (const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR"); !dir.isEmpty()) {
            panel->grab().save(dir + "/group_settings_member.png");
        }
    }

    // The member's panel follows the owner's changes as they happen, then
    // the member leaves: the chat closes and the conversation is gone.
    void liveChangesThenLeaving() {
        signInAs(*member_);
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        tovi_test::await(conversations.refresh());
        QVERIFY(conversations.findChat(groupId_, QString()));
        int closed = 0;
        auto panel = openPanel(&conversations, [&closed] { ++closed; });
        GroupSettingsController *c = panel->controller();
        QTRY_VERIFY(c->loadedOnce() && !c->loading());
        QSignalSpy refreshed(panel.get(), &DesktopGroupSettings::refreshed);
        QVERIFY(owner_
                    ->call("POST", "/groups/" + groupId_ + "/announcement",
                           QJsonObject{{"announcement", "明天下雨，改期"}})
                    .ok());
        QTRY_COMPARE(c->group().announcement(), QStringLiteral("明天下雨，改期"));
        QVERIFY(panel->announcementCard()->isVisible());
        QVERIFY(!panel->announcementButton()->isEnabled());
        QVERIFY(owner_->call("POST", "/groups/" + groupId_ + "/admins/" + member_->id).ok());
        QTRY_COMPARE(c->myRole(), MemberRecord::admin);
        QTRY_VERIFY(panel->editButton()->isVisible());
        QVERIFY(owner_->call("DELETE", "/groups/" + groupId_ + "/admins/" + member_->id).ok());
        QTRY_COMPARE(c->myRole(), MemberRecord::member);

        // The do-not-disturb switch is the list's.
        QVERIFY(!panel->muteSwitch()->isChecked());
        QTest::mouseClick(panel->muteSwitch(), Qt::LeftButton);
        QTRY_VERIFY(conversations.findChat(groupId_, QString())->muted);
        QTRY_VERIFY(panel->muteSwitch()->isChecked());

        QTest::mouseClick(panel->dangerButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<ConfirmDialog>());
        QCOMPARE(shown<ConfirmDialog>()->windowTitle(), QStringLiteral("退出群聊？"));
        answerConfirm(true);
        QTRY_COMPARE(closed, 1);
        QVERIFY(!conversations.findChat(groupId_, QString()));
        const QJsonArray left = owner_->call("GET", "/groups/" + groupId_ + "/members").list();
        for (const QJsonValue &m : left) {
            QVERIFY(m.toObject().value("id").toString() != member_->id);
        }
        QTest::qWait(200);
        QCOMPARE(closed, 1);  // the server's own word of it does not close twice
    }
    // The owner in the open chat: "查找聊天记录" opens the chat's find bar;
    // the all-members mute stops a plain member's message with the server's
    // words; handing the group over makes the owner a plain member at once.
    void findMuteAllAndTransferFromTheChat() {
        const ServerReply g = owner_->call(
            "POST", "/groups",
            QJsonObject{{"name", "交接群"}, {"member_ids", QJsonArray{admin_->id, member_->id}}});
        QVERIFY(g.ok());
        const QString gid = g.obj().value("id").toString();
        QVERIFY(owner_->call("POST", "/groups/" + gid + "/admins/" + admin_->id).ok());
        signInAs(*owner_);
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        tovi_test::await(conversations.refresh());
        const ConversationItem *listed = conversations.findChat(gid, QString());
        QVERIFY(listed);
        auto open = shellChatArea(&conversations, nullptr, nullptr);
        std::unique_ptr<QWidget> widget(open(*listed, [] {}));
        auto *view = qobject_cast<DesktopChatAreaView *>(widget.get());
        QVERIFY(view);
        view->resize(1000, 650);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
        DesktopGroupSettings *panel = nullptr;
        QTRY_VERIFY((panel = view->sidePanelSlot()->findChild<DesktopGroupSettings *>()));
        GroupSettingsController *c = panel->controller();
        QTRY_VERIFY(c->loadedOnce() && !c->loading());

        // Find makes way for the timeline: the panel closes, the bar takes the keys.
        QVERIFY(!view->findBar()->isVisible());
        QTest::mouseClick(panel->findButton(), Qt::LeftButton);
        QVERIFY(view->findBar()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), view->findBar()->field());
        QTRY_VERIFY(!view->sidePanelSlot()->findChild<DesktopGroupSettings *>());
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
        QTRY_VERIFY((panel = view->sidePanelSlot()->findChild<DesktopGroupSettings *>()));
        c = panel->controller();
        QTRY_VERIFY(c->loadedOnce() && !c->loading());

        const QJsonObject say{{"chat_type", 2}, {"group_id", gid}, {"content", "大家好"}};
        QVERIFY(member_->call("POST", "/messages", say).ok());
        QVERIFY(panel->muteAllRow()->isVisible());
        QVERIFY(!panel->muteAllSwitch()->isChecked());
        QTest::mouseClick(panel->muteAllSwitch(), Qt::LeftButton);
        QTRY_VERIFY(c->group().muteAll());
        QVERIFY(panel->muteAllSwitch()->isChecked());
        QTRY_COMPARE(noticeText(panel), QStringLiteral("已开启全员禁言"));
        const ServerReply refused = member_->call("POST", "/messages", say);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.msg, QStringLiteral("全员禁言中，只有群主和管理员可以发言"));
        QVERIFY(admin_->call("POST", "/messages", say).ok());

        // Handing over asks first; cancelling changes nothing.
        QCOMPARE(menuOn(*panel, member_->id), (QStringList{"移出群聊", "设为管理员", "转让群主"}));
        startDetached(panel->transferTo(admin_->id));
        QTRY_VERIFY(shown<ConfirmDialog>());
        QCOMPARE(shown<ConfirmDialog>()->windowTitle(), QStringLiteral("将群主转让给 \"阿管\"？"));
        answerConfirm(false);
        QTest::qWait(100);
        QCOMPARE(c->myRole(), MemberRecord::owner);
        startDetached(panel->transferTo(admin_->id));
        answerConfirm(true);
        QTRY_COMPARE(c->myRole(), MemberRecord::member);
        QCOMPARE(chipOf(*panel, admin_->id)->role, 2);
        QCOMPARE(chipOf(*panel, owner_->id)->role, 0);
        QTRY_COMPARE(noticeText(panel), QStringLiteral("已转让群主"));
        QCOMPARE(panel->dangerButton()->text(), QStringLiteral("退出群聊"));
        QVERIFY(!panel->muteAllRow()->isVisible());
        QVERIFY(!panel->editButton()->isVisible());
        QVERIFY(menuOn(*panel, member_->id).isEmpty());
        QCOMPARE(owner_->call("GET", "/groups/" + gid).obj().value("owner_id").toString(),
                 admin_->id);
        // The new owner lifts the mute; the old owner's panel follows.
        QVERIFY(admin_->call("POST", "/groups/" + gid + "/mute-all", QJsonObject{{"mute", false}})
                    .ok());
        QTRY_VERIFY(!c->group().muteAll());
        QVERIFY(!panel->muteAllSwitch()->isChecked());
        // No longer the owner: no handover is offered, not even asked about.
        startDetached(panel->transferTo(member_->id));
        QTest::qWait(100);
        QVERIFY(!shown<ConfirmDialog>());
    }
};

QTEST_MAIN(TestGroupSettings)
#include "test_group_settings.moc"

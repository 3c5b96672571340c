// Three users and one group on the dev server. This client is first the
// owner (creates the group, invites two friends and appoints one of them
// through the settings panel), then the plain member, whose chat header,
// conversation list and open panel follow the administrator's rename and
// announcement live; the all-members mute stops the member's message with
// the server's words; the owner removes the member, whose chat closes; the
// owner dissolves the group from its own panel. The two other users listen
// on their own sockets.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "pages/desktop/desktop_group_settings.h"
#include "pages/desktop/invite_members_dialog.h"
#include "pages/shell_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/group_service.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "state/group_settings_controller.h"
#include "task_await.h"
#include "utils/async.h"
#include "widgets/chat_input.h"
#include "widgets/confirm_dialog.h"
#include "widgets/friend_picker.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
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

void answerConfirm() {
    QTRY_VERIFY(shown<ConfirmDialog>());
    QTest::mouseClick(shown<ConfirmDialog>()->findChild<QPushButton *>("confirmAccept"),
                      Qt::LeftButton);
}

bool isGroupEvent(const QJsonObject &d, const QString &gid, const QString &key) {
    return d.value("group_id").toString() == gid &&
           (key.isEmpty() || d.value("changes").toObject().contains(key));
}

}  // namespace

class TestGroupThreeUsers : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> owner_;
    std::unique_ptr<ServerTestUser> admin_;
    std::unique_ptr<ServerTestUser> member_;
    std::unique_ptr<QWidget> window_;
    QString groupId_;

    void signInAs(const ServerTestUser &u) {
        tovi_test::await(WsClient::instance().disconnect());
        tovi_test::await(TokenStore::save(u.token, u.id));
        tovi_test::await(WsClient::instance().connect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }

    static void befriend(ServerTestUser &a, ServerTestUser &b) {
        QVERIFY(a.call("POST", "/friends/requests", QJsonObject{{"target_id", b.id}}).ok());
        const QJsonArray reqs = b.call("GET", "/friends/requests").list();
        QVERIFY(!reqs.isEmpty());
        QVERIFY(b.call("POST", "/friends/requests/" +
                                   reqs.at(0).toObject().value("id").toVariant().toString() +
                                   "/accept")
                    .ok());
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
        owner_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13820000001"));
        admin_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13820000002"));
        member_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13820000003"));
        QVERIFY(owner_->call("PATCH", "/user/me", QJsonObject{{"nickname", "群主"}}).ok());
        QVERIFY(admin_->call("PATCH", "/user/me", QJsonObject{{"nickname", "阿管"}}).ok());
        QVERIFY(member_->call("PATCH", "/user/me", QJsonObject{{"nickname", "小民"}}).ok());
        befriend(*owner_, *admin_);
        befriend(*owner_, *member_);
        QVERIFY(owner_->connectWs() == 0);
        QVERIFY(admin_->connectWs() == 0);
        QVERIFY(member_->connectWs() == 0);
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanupTestCase() {
        window_.reset();
        tovi_test::await(WsClient::instance().disconnect());
        AppPaths::resetForTests();
    }

    void ownerCreatesInvitesAndAppoints() {
        signInAs(*owner_);
        const QJsonObject reply = tovi_test::await(GroupService::create("春游", {}));
        groupId_ = GroupService::groupOf(reply).value("id").toString();
        QVERIFY(!groupId_.isEmpty());
        DesktopGroupSettings panel(
            groupId_, "group:" + groupId_, nullptr, [] {}, [] {}, window_.get());
        panel.show();
        GroupSettingsController *c = panel.controller();
        QTRY_VERIFY(c->loadedOnce() && !c->loading());
        QCOMPARE(c->myRole(), MemberRecord::owner);

        startDetached(panel.inviteMembers());
        QTRY_VERIFY(shown<InviteMembersDialog>());
        InviteMembersDialog *invite = shown<InviteMembersDialog>();
        invite->picker()->toggle(member_->id);
        invite->picker()->toggle(admin_->id);
        QCOMPARE(invite->inviteButton()->text(), QStringLiteral("邀请 (2)"));
        QTest::mouseClick(invite->inviteButton(), Qt::LeftButton);
        QTRY_COMPARE(c->members().size(), 3);
        for (ServerTestUser *u : {admin_.get(), member_.get()}) {
            QVERIFY(!u->waitEvent("group_updated", [this](const QJsonObject &d) {
                          return isGroupEvent(d, groupId_, "members_added");
                      }).isEmpty());
        }

        startDetached(panel.toggleAdmin(admin_->id));
        answerConfirm();
        QTRY_COMPARE(int(c->memberById(admin_->id)->role()), int(MemberRecord::admin));
        QVERIFY(!admin_
                     ->waitEvent("group_updated",
                                 [this](const QJsonObject &d) {
                                     return isGroupEvent(d, groupId_, "role_changes");
                                 })
                     .isEmpty());
    }

    void memberFollowsLiveThenIsMutedRemovedAndTheGroupEnds() {
        signInAs(*member_);
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        tovi_test::await(conversations.refresh());
        const ConversationItem *listed = conversations.findChat(groupId_, QString());
        QVERIFY(listed);
        int closed = 0;
        auto open = shellChatArea(&conversations, nullptr, nullptr);
        std::unique_ptr<QWidget> widget(open(*listed, [&closed] { ++closed; }));
        auto *view = qobject_cast<DesktopChatAreaView *>(widget.get());
        QVERIFY(view);
        view->resize(1000, 650);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTRY_COMPARE(view->area()->memberCount(), 3);

        // The header's "…" opens the group's settings beside the chat.
        QCOMPARE(view->settingsButton()->accessibleName(), QStringLiteral("群设置"));
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
        DesktopGroupSettings *panel = nullptr;
        QTRY_VERIFY((panel = view->sidePanelSlot()->findChild<DesktopGroupSettings *>()));
        QTRY_VERIFY(panel->controller()->loadedOnce() && !panel->controller()->loading());
        QCOMPARE(panel->controller()->myRole(), MemberRecord::member);
        QVERIFY(!panel->editButton()->isVisible());

        // The administrator renames and posts an announcement; all three hear of it.
        owner_->clearEvents();
        QVERIFY(admin_->call("PATCH", "/groups/" + groupId_, QJsonObject{{"name", "秋游"}}).ok());
        QVERIFY(admin_
                    ->call("POST", "/groups/" + groupId_ + "/announcement",
                           QJsonObject{{"announcement", "周六九点东门集合"}})
                    .ok());
        QTRY_COMPARE(view->titleLabel()->text(), QStringLiteral("秋游"));
        QTRY_COMPARE(conversations.findChat(groupId_, QString())->name, QStringLiteral("秋游"));
        QTRY_COMPARE(panel->nameLabel()->text(), QStringLiteral("秋游"));
        QTRY_COMPARE(panel->controller()->group().announcement(),
                     QStringLiteral("周六九点东门集合"));
        QVERIFY(panel->announcementCard()->isVisible());
        for (ServerTestUser *u : {owner_.get(), admin_.get()}) {
            QVERIFY(!u->waitEvent("group_updated", [this](const QJsonObject &d) {
                          return isGroupEvent(d, groupId_, "announcement");
                      }).isEmpty());
        }

        // All-members mute: the member's message is refused with the server's words.
        QVERIFY(
            owner_->call("POST", "/groups/" + groupId_ + "/mute-all", QJsonObject{{"mute", true}})
                .ok());
        QTRY_VERIFY(panel->controller()->group().muteAll());
        QSignalSpy refused(view->area(), &DesktopChatArea::sendRefused);
        ChatInput *input = view->composer()->input();
        input->setFocus();
        for (const QChar ch : QStringLiteral("我能说话吗")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(input, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(input, &enter);
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(),
                 QStringLiteral("全员禁言中，只有群主和管理员可以发言"));
        QVERIFY(admin_
                    ->call("POST", "/messages",
                           QJsonObject{{"chat_type", 2},
                                       {"group_id", groupId_},
                                       {"msg_type", "text"},
                                       {"content", "管理员照常发言"}})
                    .ok());

        // The owner removes the member: the chat closes and leaves the list.
        QVERIFY(owner_->call("DELETE", "/groups/" + groupId_ + "/members/" + member_->id).ok());
        QTRY_VERIFY(closed >= 1);
        QTRY_VERIFY(!conversations.findChat(groupId_, QString()));
        QCOMPARE(Notice::current(view) ? Notice::current(view)->text() : QString(),
                 QStringLiteral("你已被移出该群"));
        QTest::qWait(100);
        QCOMPARE(closed, 1);  // the chat and its panel both heard it; it closes once

        // The owner dissolves the group from its panel, after confirming; the
        // chat closes and leaves the owner's list; the administrator hears of it.
        signInAs(*owner_);
        ConversationState ownerList;
        ownerList.bindWs(WsClient::instance());
        tovi_test::await(ownerList.refresh());
        QVERIFY(ownerList.findChat(groupId_, QString()));
        // As in the shell, closing the chat deletes it once its events are done.
        int ownerClosed = 0;
        QPointer<QWidget> ownerWidget;
        auto openOwner = shellChatArea(&ownerList, nullptr, nullptr);
        ownerWidget = openOwner(*ownerList.findChat(groupId_, QString()), [&] {
            ++ownerClosed;
            if (ownerWidget) {
                ownerWidget->deleteLater();
            }
        });
        auto *ownerView = qobject_cast<DesktopChatAreaView *>(ownerWidget.data());
        ownerView->resize(1000, 650);
        ownerView->show();
        QTest::mouseClick(ownerView->settingsButton(), Qt::LeftButton);
        DesktopGroupSettings *ownerPanel = nullptr;
        QTRY_VERIFY((ownerPanel = ownerView->sidePanelSlot()->findChild<DesktopGroupSettings *>()));
        QTRY_VERIFY(ownerPanel->controller()->loadedOnce() && !ownerPanel->controller()->loading());
        QCOMPARE(ownerPanel->dangerButton()->text(), QStringLiteral("解散群聊"));
        QTest::mouseClick(ownerPanel->dangerButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<ConfirmDialog>());
        QCOMPARE(shown<ConfirmDialog>()->windowTitle(), QStringLiteral("解散群聊？"));
        answerConfirm();
        QTRY_VERIFY(!ownerWidget);
        QCOMPARE(ownerClosed, 1);
        QVERIFY(!ownerList.findChat(groupId_, QString()));
        QVERIFY(!admin_
                     ->waitEvent("group_dissolved",
                                 [this](const QJsonObject &d) {
                                     return d.value("group_id").toString() == groupId_;
                                 })
                     .isEmpty());
        const QJsonArray adminGroups = admin_->call("GET", "/groups").list();
        for (const QJsonValue &g : adminGroups) {
            QVERIFY(g.toObject().value("id").toString() != groupId_);
        }
    }
};

QTEST_MAIN(TestGroupThreeUsers)
#include "test_group_three_users.moc"

// Two fresh users become friends and part again through the contact screens
// and the dev server. B is this client first (in its window, the contacts
// panel and the rail's badge hear A's request live, B accepts, both chat at
// once); then A is this client (remark in the list, the chat header and the
// picker; deleting B).

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/add_friend_dialog.h"
#include "pages/desktop/contacts_tab_bar.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_contacts_panel.h"
#include "pages/desktop/desktop_p2p_settings.h"
#include "pages/desktop/desktop_rail.h"
#include "pages/desktop/desktop_shell.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "state/social_badges_state.h"
#include "task_await.h"
#include "widgets/confirm_dialog.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/friend_picker.h"
#include "widgets/friend_picker_model.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ConfirmDialog *confirmShown() {
    for (QWidget *w : QApplication::topLevelWidgets() + QApplication::allWidgets()) {
        if (auto *d = qobject_cast<ConfirmDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

// Clicks button `action` of a painted row.
void clickAction(QListView *view, int row, int action) {
    auto *delegate = qobject_cast<ContactListDelegate *>(view->itemDelegate());
    const QModelIndex idx = view->model()->index(row, 0);
    const QRect r = view->visualRect(idx);
    const QList<QRect> rects =
        delegate->actionRects(r, idx.data(ContactListModel::ActionsRole).toStringList());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rects.at(action).center());
}

}  // namespace

class TestContactsTwoUsers : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;
    std::unique_ptr<ServerTestUser> b_;

    void signInAs(const ServerTestUser &u) {
        tovi_test::await(WsClient::instance().disconnect());
        tovi_test::await(TokenStore::save(u.token, u.id));
        tovi_test::await(WsClient::instance().connect());
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(data_.path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        Notice::timings().desktopMs = 100;
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        LocalDB::instance().setDirectoryForTests(data_.path());
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13700000001"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13700000002"));
        QVERIFY(a_->isNew && b_->isNew);
    }
    void cleanupTestCase() {
        // Waiters on a list's reload are woken by a queued signal when the
        // list goes away; let them finish.
        QTest::qWait(50);
        tovi_test::await(WsClient::instance().disconnect());
        AppPaths::resetForTests();
    }

    void requestArrivesLiveAndIsAccepted() {
        signInAs(*b_);
        ContactsState contacts;
        contacts.bindWs();
        SocialBadgesState badges;
        badges.bindWs(WsClient::instance());
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        AuthState auth;
        // B's window: the rail and, behind its contacts tab, the panel.
        DesktopShellDeps deps;
        deps.auth = &auth;
        deps.conversations = &conversations;
        deps.badges = &badges;
        DesktopContactsPanel *shownPanel = nullptr;
        deps.contactsPanel = [&](std::function<void(const ConversationItem &)> open) {
            shownPanel = new DesktopContactsPanel(contacts, &badges, std::move(open));
            return shownPanel;
        };
        DesktopShell shell(std::move(deps));
        shell.resize(1000, 680);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        DesktopRailButton *railContacts = shell.rail()->button(DesktopTab::contacts);
        QCOMPARE(railContacts->badgeCount(), 0);
        QTest::mouseClick(railContacts, Qt::LeftButton);
        QCOMPARE(shell.tab(), DesktopTab::contacts);
        QVERIFY(shownPanel && shownPanel->isVisible());
        DesktopContactsPanel &panel = *shownPanel;
        QTRY_VERIFY(contacts.loaded());
        QCOMPARE(panel.emptyText(DesktopContactsPanel::requestsTab),
                 QStringLiteral("暂无好友申请"));

        // A finds B by the phone number and asks.
        const QJsonArray found = a_->call("GET", "/user/search?q=13700000002").list();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).toObject().value("id").toVariant().toString(), b_->id);
        QVERIFY(a_->call("POST", "/friends/requests",
                         QJsonObject{{"target_id", b_->id}, {"message", "我是A"}})
                    .ok());

        // B's panel and rail badge hear of it without a reload.
        QTRY_COMPARE(panel.model(DesktopContactsPanel::requestsTab)->rowCount(), 1);
        QCOMPARE(panel.badgeCount(), 1);
        QTRY_COMPARE(badges.pendingFriendRequests(), 1);
        QCOMPARE(railContacts->badgeCount(), 1);
        const ContactRow *row = panel.model(DesktopContactsPanel::requestsTab)->rowAt(0);
        QCOMPARE(row->subtitle, QStringLiteral("我是A"));
        QCOMPARE(row->actions, (QStringList{"同意", "拒绝"}));

        // Looking at the requests clears the rail's marker.
        panel.setTab(DesktopContactsPanel::requestsTab);
        QCOMPARE(badges.pendingFriendRequests(), 0);
        QCOMPARE(railContacts->badgeCount(), 0);

        clickAction(panel.list(DesktopContactsPanel::requestsTab), 0, 0);
        QTRY_COMPARE(contacts.friends().size(), 1);
        QCOMPARE(contacts.friends().at(0).friendRowId(), a_->id);
        QTRY_COMPARE(panel.model(DesktopContactsPanel::requestsTab)->rowAt(0)->status,
                     QStringLiteral("已同意"));
        // The badge counts every request listed, answered or not.
        QCOMPARE(panel.badgeCount(), 1);
        QCOMPARE(panel.model(DesktopContactsPanel::friendsTab)->rowCount(), 1);

        // A has B as a friend too, and they can chat at once.
        const QJsonArray aFriends = a_->call("GET", "/friends").list();
        QCOMPARE(aFriends.size(), 1);
        QCOMPARE(aFriends.at(0).toObject().value("id").toVariant().toString(), b_->id);
        QVERIFY(a_->call("POST", "/messages",
                         QJsonObject{{"chat_type", 1},
                                     {"receiver_id", b_->id},
                                     {"msg_type", "text"},
                                     {"content", "加上了"}})
                    .ok());
        QTRY_VERIFY(conversations.findChat(QString(), a_->id) != nullptr);
        // A reload the message started ends before the list goes away.
        QTRY_VERIFY(!conversations.refreshInFlight());
    }

    void remarkShowsEverywhereThenDelete() {
        signInAs(*a_);
        ContactsState contacts;
        contacts.bindWs();
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        tovi_test::await(conversations.refresh());
        tovi_test::await(contacts.load());
        const ConversationItem *listed = conversations.findChat(QString(), b_->id);
        QVERIFY(listed);
        const ConversationItem item = *listed;

        DesktopChatArea area(item, &conversations);
        DesktopP2PSettings settings(b_->id, item.id, contacts, conversations,
                                    [&] { area.dispose(); });
        QObject::connect(&settings, &DesktopP2PSettings::nameChanged, &area,
                         [&area](const QString &name) {
                             ConversationItem renamed = area.item();
                             renamed.name = name;
                             area.setItem(renamed);
                         });
        settings.resize(260, 640);
        settings.show();
        QTRY_VERIFY(!settings.loading());
        QCOMPARE(settings.shownName(), b_->user.value("nickname").toString());
        QVERIFY(!settings.muteSwitch()->isChecked());

        settings.remarkField()->setText(QStringLiteral("  小B  "));
        QTest::mouseClick(settings.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(area.item().name, QStringLiteral("小B"));  // the chat header
        QCOMPARE(conversations.findChat(QString(), b_->id)->name, QStringLiteral("小B"));
        FriendPicker picker({});
        picker.setFriends(contacts.sortedFriends(), true);
        QCOMPARE(picker.model()->index(0).data(FriendPickerModel::NameRole).toString(),
                 QStringLiteral("小B"));
        picker.searchField()->setText(QStringLiteral("xb"));
        QCOMPARE(picker.model()->rowCount(), 1);

        // Do-not-disturb follows the list.
        QTest::mouseClick(settings.muteSwitch(), Qt::LeftButton);
        QTRY_VERIFY(conversations.findChat(QString(), b_->id)->muted);
        QTRY_VERIFY(settings.muteSwitch()->isChecked());

        // Deleting asks first; a cancel keeps the friend.
        auto first = settings.deleteFriend();
        QTRY_VERIFY(confirmShown());
        QTest::mouseClick(confirmShown()->findChild<QPushButton *>("confirmCancel"),
                          Qt::LeftButton);
        tovi_test::await(std::move(first));
        QVERIFY(contacts.isFriend(b_->id));
        auto second = settings.deleteFriend();
        QTRY_VERIFY(confirmShown());
        QTest::mouseClick(confirmShown()->findChild<QPushButton *>("confirmAccept"),
                          Qt::LeftButton);
        tovi_test::await(std::move(second));
        QVERIFY(!contacts.isFriend(b_->id));
        QVERIFY(!conversations.findChat(QString(), b_->id));
        QVERIFY(area.closed());
        QCOMPARE(a_->call("GET", "/friends").list().size(), 0);
        QTRY_VERIFY(!conversations.refreshInFlight());
    }
};

QTEST_MAIN(TestContactsTwoUsers)
#include "test_contacts_two_users.moc"

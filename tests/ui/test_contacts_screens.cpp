// The contact screens against the dev server: the panel's search and rows,
// adding a friend by phone number, creating a group, the friend-group and
// request pages, and the QR card saved as a picture a camera can read.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/add_friend_page.h"
#include "pages/chat_info_page.h"
#include "pages/desktop/add_friend_dialog.h"
#include "pages/desktop/create_group_dialog.h"
#include "pages/desktop/desktop_contacts_panel.h"
#include "pages/friend_groups_page.h"
#include "pages/friend_requests_page.h"
#include "pages/qrcode_page.h"
#include "pages/user_card_page.h"
#include "platform/app_paths.h"
#include "platform/picture_album.h"
#include "platform/preferences.h"
#include "qr_decode.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "state/auth_state.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "task_await.h"
#include "utils/tovi_link.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/contact_list_delegate.h"
#include "widgets/contact_list_model.h"
#include "widgets/friend_picker.h"
#include "widgets/notice.h"
#include "widgets/text_prompt_dialog.h"
#include "widgets/user_card_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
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

void clickAction(QListView *view, int row, int action) {
    auto *delegate = qobject_cast<ContactListDelegate *>(view->itemDelegate());
    const QModelIndex idx = view->model()->index(row, 0);
    const QList<QRect> rects = delegate->actionRects(
        view->visualRect(idx), idx.data(ContactListModel::ActionsRole).toStringList());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rects.at(action).center());
}

QStringList names(const ContactListModel *m) {
    QStringList out;
    for (const ContactRow &r : m->rows()) {
        out << r.name;
    }
    return out;
}

// The id of the request `to` received from the user with this nickname.
QString requestFrom(ServerTestUser &to, const QString &nickname) {
    for (const QJsonValue &v : to.call("GET", "/friends/requests").list()) {
        if (v.toObject().value("nickname").toString() == nickname) {
            return v.toObject().value("id").toVariant().toString();
        }
    }
    return {};
}

}  // namespace

class TestContactsScreens : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> me_;
    std::unique_ptr<ServerTestUser> other_;
    std::unique_ptr<QWidget> window_;

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(data_.path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        PictureAlbum::setRootForTests(data_.path() + "/Pictures");
        Notice::timings().desktopMs = 100;
        Notice::timings().phoneMs = 100;
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        me_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13500000001"));
        other_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13500000002"));
        tovi_test::await(TokenStore::save(me_->token, me_->id));
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanupTestCase() {
        window_.reset();
        AppPaths::resetForTests();
    }

    void panelSearchAndRows() {
        ContactsState contacts;
        contacts.setForTests(
            {UserRecord(QJsonObject{{"id", 1}, {"nickname", "张三"}, {"signature", "你好"}}),
             UserRecord(QJsonObject{
                 {"id", "2"}, {"nickname", "Amy"}, {"remark", "李四"}, {"xid", "zs_1"}}),
             UserRecord(QJsonObject{{"id", 3}, {"nickname", "阿杰"}})},
            {GroupRecord(QJsonObject{{"id", 9}, {"name", "周末爬山"}, {"member_count", 4}})},
            {FriendRequestRecord(QJsonObject{{"id", 1}, {"status", 1}}),
             FriendRequestRecord(QJsonObject{{"id", 2}, {"nickname", "小王"}, {"status", "2"}}),
             FriendRequestRecord(QJsonObject{{"id", 3}, {"nickname", "小李"}, {"message", "hi"}})});
        QList<ConversationItem> opened;
        DesktopContactsPanel panel(contacts, nullptr,
                                   [&](const ConversationItem &c) { opened << c; });
        panel.resize(260, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *friends = panel.model(DesktopContactsPanel::friendsTab);
        QCOMPARE(names(friends), (QStringList{"阿杰", "李四", "张三"}));
        QCOMPARE(friends->rowAt(2)->subtitle, QStringLiteral("你好"));
        QCOMPARE(panel.model(DesktopContactsPanel::groupsTab)->rowAt(0)->subtitle,
                 QStringLiteral("4人"));
        // Requests: status texts, the fallback name, and a badge counting them all.
        auto *requests = panel.model(DesktopContactsPanel::requestsTab);
        QCOMPARE(names(requests), (QStringList{"用户", "小王", "小李"}));
        QCOMPARE(requests->rowAt(0)->status, QStringLiteral("已同意"));
        QCOMPARE(requests->rowAt(1)->status, QStringLiteral("已拒绝"));
        QCOMPARE(requests->rowAt(2)->actions, (QStringList{"同意", "拒绝"}));
        QCOMPARE(panel.badgeCount(), 3);

        panel.searchField()->setText("   ");
        QCOMPARE(friends->rowCount(), 3);
        panel.searchField()->setText("zs");  // 张三 by pinyin; Amy's 汀语号 is not searched here
        QCOMPARE(names(friends), QStringList{"张三"});
        panel.searchField()->setText("ls");
        QCOMPARE(names(friends), QStringList{"李四"});
        panel.searchField()->setText("pa");
        QCOMPARE(panel.model(DesktopContactsPanel::groupsTab)->rowCount(), 1);
        QCOMPARE(requests->rowCount(), 3);  // never filtered
        panel.searchField()->setText("qqq");
        QCOMPARE(panel.emptyText(DesktopContactsPanel::friendsTab), QStringLiteral("暂无好友"));
        panel.searchField()->clear();

        // A click opens the conversation, keyed as the list would.
        QListView *list = panel.list(DesktopContactsPanel::friendsTab);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(friends->index(1)).center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).id, QStringLiteral("p2p:2"));
        QCOMPARE(opened.at(0).name, QStringLiteral("李四"));
        panel.setTab(DesktopContactsPanel::groupsTab);
        QListView *groups = panel.list(DesktopContactsPanel::groupsTab);
        QTest::keyClick(groups, Qt::Key_Down);
        QTest::keyClick(groups, Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).id, QStringLiteral("group:9"));
        QCOMPARE(opened.at(1).groupId.value_or(QString()), QStringLiteral("9"));
    }

    void addFriendByPhone() {
        ContactsState contacts;
        tovi_test::await(contacts.load());
        auto *dlg = new AddFriendDialog(contacts, window_.get());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->open();
        QSignalSpy searched(dlg, &AddFriendDialog::searched);
        dlg->searchFor(QStringLiteral("13500000009"));  // nobody
        QTRY_COMPARE(searched.count(), 1);
        QVERIFY(dlg->showsNotFound());
        dlg->searchField()->setText(QStringLiteral("13500000002"));
        QVERIFY(!dlg->showsNotFound());  // not searched for yet
        QTest::keyClick(dlg->searchField(), Qt::Key_Return);
        QTRY_COMPARE(searched.count(), 2);
        QCOMPARE(dlg->results().size(), 1);
        QCOMPARE(dlg->resultsModel()->rowAt(0)->actions, QStringList{"添加"});
        dlg->messageField()->setText(QStringLiteral("  我是同事  "));
        QSignalSpy sent(dlg, &AddFriendDialog::requestSent);
        clickAction(dlg->resultsView(), 0, 0);
        QTRY_COMPARE(sent.count(), 1);
        QCOMPARE(dlg->resultsModel()->rowAt(0)->status, QStringLiteral("已发送"));
        const QJsonArray got = other_->call("GET", "/friends/requests").list();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).toObject().value("message").toString(), QStringLiteral("我是同事"));
        dlg->close();
    }

    void createGroup() {
        ContactsState contacts;
        tovi_test::await(contacts.load());
        auto *dlg = new CreateGroupDialog(contacts, window_.get());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->open();
        QPointer<CreateGroupDialog> guard(dlg);
        QSignalSpy created(dlg, &CreateGroupDialog::created);
        QTest::mouseClick(dlg->createButton(), Qt::LeftButton);
        QTRY_VERIFY(Notice::current(window_.get()));
        QCOMPARE(Notice::current(window_.get())->text(), QStringLiteral("请输入群名称"));
        QVERIFY(!dlg->creating());
        // No members at all is allowed.
        dlg->nameField()->setText(QStringLiteral("读书会"));
        QTest::mouseClick(dlg->createButton(), Qt::LeftButton);
        QTRY_COMPARE(created.count(), 1);
        const GroupRecord g = created.at(0).at(0).value<GroupRecord>();
        QVERIFY(!g.id().isEmpty());
        QCOMPARE(g.name(), QStringLiteral("读书会"));
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(contacts.groups().size(), 1);
    }

    void friendGroupsPage() {
        ContactsState contacts;
        FriendGroupsPage page(contacts, nullptr, window_.get());
        page.resize(400, 600);
        page.show();
        QSignalSpy loaded(&page, &FriendGroupsPage::loadedOnce);
        QTRY_COMPARE(loaded.count(), 1);
        const int before = page.model()->rowCount();

        // Create through the prompt.
        auto creating = page.create();
        QTRY_VERIFY(shown<TextPromptDialog>());
        shown<TextPromptDialog>()->field()->setText(QStringLiteral("  同学  "));
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        tovi_test::await(std::move(creating));
        QTRY_COMPARE(page.model()->rowCount(), before + 1);
        const int row = page.model()->rowOf(contacts.friendGroups().constLast().id());
        QCOMPARE(page.model()->rowAt(row)->name, QStringLiteral("同学"));
        QCOMPARE(page.model()->rowAt(row)->actions, (QStringList{"重命名", "删除"}));
        for (const ContactRow &r : page.model()->rows()) {
            if (r.name == QStringLiteral("我的好友")) {
                QCOMPARE(r.status, QStringLiteral("默认"));
                QVERIFY(r.actions.isEmpty());
            }
        }
        const QString id = page.model()->rowAt(row)->id;

        // Renaming to the same name sends nothing; a new name is saved.
        auto same = page.rename(id);
        QTRY_VERIFY(shown<TextPromptDialog>());
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        tovi_test::await(std::move(same));
        auto renaming = page.rename(id);
        QTRY_VERIFY(shown<TextPromptDialog>());
        shown<TextPromptDialog>()->field()->setText(QStringLiteral("大学同学"));
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        tovi_test::await(std::move(renaming));
        QCOMPARE(page.model()->rowAt(page.model()->rowOf(id))->name, QStringLiteral("大学同学"));

        // Deleting asks, naming the group.
        auto removing = page.remove(id);
        QTRY_VERIFY(shown<ConfirmDialog>());
        QCOMPARE(shown<ConfirmDialog>()->windowTitle(), QStringLiteral("删除分组「大学同学」？"));
        QTest::mouseClick(shown<ConfirmDialog>()->findChild<QPushButton *>("confirmAccept"),
                          Qt::LeftButton);
        tovi_test::await(std::move(removing));
        QCOMPARE(page.model()->rowOf(id), -1);
    }

    void friendRequestsPage() {
        // A third user asks; the page lists it with the buttons and accepts.
        ServerTestUser third(*server_, QStringLiteral("13500000003"));
        QVERIFY(third.call("POST", "/friends/requests", QJsonObject{{"target_id", me_->id}}).ok());
        ContactsState contacts;
        FriendRequestsPage page(contacts, nullptr, nullptr, window_.get());
        page.resize(400, 600);
        page.show();
        QTRY_COMPARE(page.shownState(), QStringLiteral("list"));
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(page.model()->rowAt(0)->actions, (QStringList{"接受", "拒绝"}));
        clickAction(page.view(), 0, 0);
        QTRY_COMPARE(page.model()->rowAt(0)->status, QStringLiteral("已通过"));
        QVERIFY(contacts.isFriend(third.id));
    }

    void linksOpenTheAddFriendDialogOrTheCard() {
        ContactsState contacts;
        tovi_test::await(contacts.load());
        auto *panel = new DesktopContactsPanel(contacts, nullptr, {}, window_.get());
        panel->show();
        const QString xid = other_->user.value("xid").toString();
        QVERIFY(!xid.isEmpty());
        panel->openLink(*ToviLink::parse(ToviLink::addFriendText(xid)));
        QTRY_VERIFY(shown<AddFriendDialog>());
        AddFriendDialog *dlg = shown<AddFriendDialog>();
        QCOMPARE(dlg->searchField()->text(), xid);
        QTRY_COMPARE(dlg->results().size(), 1);
        QVERIFY(!shown<UserCardDialog>());
        // The user form shows the card of the one user found.
        panel->openLink(*ToviLink::parse(ToviLink::userText(xid)));
        QCOMPARE(shown<AddFriendDialog>(), dlg);  // the same dialog, searched again
        QTRY_VERIFY(shown<UserCardDialog>());
        QTRY_COMPARE(shown<UserCardDialog>()->shownXid(), QStringLiteral("ID: ") + xid);
        shown<UserCardDialog>()->close();
        dlg->close();
        delete panel;
    }

    void qrCardSavedAndReadable() {
        AuthState auth;
        tovi_test::await(auth.bootstrap());
        QVERIFY(auth.xid().has_value());
        QrcodePage page(auth, nullptr, window_.get());
        page.resize(420, 640);
        page.show();
        QSignalSpy loaded(&page, &QrcodePage::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(*page.qrText(), ToviLink::addFriendText(*auth.xid()));
        const QString path = tovi_test::await(page.save());
        QVERIFY(!path.isEmpty());
        QVERIFY(path.startsWith(PictureAlbum::folderOf("Tovi")));
        const QImage saved(path);
        QCOMPARE(saved.width(), page.card()->width() * 3);
        QCOMPARE(tovi_test::decodeQr(saved), QStringList{*page.qrText()});
        // A second save keeps the first picture.
        const QString again = tovi_test::await(page.save());
        QVERIFY(again != path);
        QVERIFY(QFile::exists(path));
    }
    // The phone card: a friend with a remark, then a stranger asked from it.
    void userCardPage() {
        ServerTestUser fourth(*server_, QStringLiteral("13500000004"));
        QVERIFY(fourth.call("PATCH", "/user/me", QJsonObject{{"nickname", "阿四"}}).ok());
        QVERIFY(fourth.call("POST", "/friends/requests", QJsonObject{{"target_id", me_->id}}).ok());
        const QString requestId = requestFrom(*me_, QStringLiteral("阿四"));
        QVERIFY(me_->call("POST", "/friends/requests/" + requestId + "/accept").ok());
        QVERIFY(me_->call("PATCH", "/friends/" + fourth.id, QJsonObject{{"remark", "老四"}}).ok());
        AuthState auth;
        ContactsState contacts;
        {
            UserCardPage page(fourth.id, auth, contacts, nullptr, window_.get());
            page.resize(400, 640);
            page.show();
            QSignalSpy loaded(&page, &UserCardPage::loaded);
            QTRY_COMPARE(loaded.count(), 1);
            QVERIFY(!page.error());
            QVERIFY(page.isFriend());
            QCOMPARE(page.shownName(), QStringLiteral("老四"));
            auto *nick = page.content()->findChild<QLabel *>("userCardNickname");
            QVERIFY(nick);
            QCOMPARE(nick->text(), QStringLiteral("昵称：阿四"));
            QCOMPARE(page.actionButton()->text(), QStringLiteral("发消息"));
        }
        ServerTestUser fifth(*server_, QStringLiteral("13500000005"));
        QVERIFY(fifth.call("PATCH", "/user/me", QJsonObject{{"nickname", "小五"}}).ok());
        UserCardPage page(fifth.id, auth, contacts, nullptr, window_.get());
        page.resize(400, 640);
        page.show();
        QSignalSpy loaded(&page, &UserCardPage::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(!page.isFriend());
        QCOMPARE(page.actionButton()->text(), QStringLiteral("加好友"));
        QCOMPARE(page.content()->findChild<QLabel *>("userCardNoGroups")->text(),
                 QStringLiteral("无"));
        QTest::mouseClick(page.actionButton(), Qt::LeftButton);
        QTRY_VERIFY(shown<TextPromptDialog>());
        QCOMPARE(shown<TextPromptDialog>()->field()->text(), QStringLiteral("我是 小五 的群友"));
        QCOMPARE(shown<TextPromptDialog>()->field()->maxLength(), 50);
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        QTRY_VERIFY(page.sent());
        QCOMPARE(page.actionButton()->text(), QStringLiteral("已发送，等待对方接受"));
        QVERIFY(!page.actionButton()->isEnabled());
        const QJsonArray got = fifth.call("GET", "/friends/requests").list();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).toObject().value("message").toString(),
                 QStringLiteral("我是 小五 的群友"));

        // A user that cannot be read shows the error and "重试".
        UserCardPage missing(QStringLiteral("999999"), auth, contacts, nullptr, window_.get());
        missing.show();
        QSignalSpy missingLoaded(&missing, &UserCardPage::loaded);
        QTRY_COMPARE(missingLoaded.count(), 1);
        QVERIFY(missing.error().has_value());
        QVERIFY(missing.findChild<QPushButton *>("retryButton")->isVisible());
    }

    void addFriendPageScans_data() {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("searchedFor");  // empty: refused with a notice
        QTest::newRow("add link") << "tovi://add?xid=abc"
                                  << "abc";
        QTest::newRow("user link") << "tovi://user/abc"
                                   << "abc";
        QTest::newRow("user link without a name") << "tovi://user"
                                                  << "";
        QTest::newRow("web address") << "https://example.cn/u/abc"
                                     << "";
        QTest::newRow("plain text") << "hello"
                                    << "";
    }
    void addFriendPageScans() {
        QFETCH(QString, scanned);
        QFETCH(QString, searchedFor);
        AuthState auth;
        ContactsState contacts;
        AddFriendPage page(QString(), auth, contacts, nullptr, window_.get());
        page.resize(400, 640);
        page.show();
        QCOMPARE(page.shownState(), QStringLiteral("mine"));
        QSignalSpy finished(&page, &AddFriendPage::searchFinished);
        page.handleScanResult(scanned);
        if (searchedFor.isEmpty()) {
            QTRY_VERIFY(Notice::current(&page));
            QCOMPARE(Notice::current(&page)->text(), QStringLiteral("不支持的二维码：") + scanned);
            QVERIFY(!page.searched());
        } else {
            QCOMPARE(page.searchField()->text(), searchedFor);
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(page.shownState(), QStringLiteral("none"));
        }
    }

    void addFriendPageSearchesAndSends() {
        AuthState auth;
        tovi_test::await(auth.bootstrap());
        ContactsState contacts;
        ServerTestUser sixth(*server_, QStringLiteral("13500000006"));
        AddFriendPage page(QStringLiteral(" 13500000006 "), auth, contacts, nullptr, window_.get());
        QCOMPARE(page.myQrText(), ToviLink::addFriendText(auth.xid().value_or(QString())));
        QSignalSpy finished(&page, &AddFriendPage::searchFinished);
        page.resize(400, 640);
        page.show();  // the initial query is searched once shown
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(page.shownState(), QStringLiteral("results"));
        QCOMPARE(page.resultsModel()->rowAt(0)->id, sixth.id);
        QSignalSpy sent(&page, &AddFriendPage::requestSent);
        clickAction(page.resultsView(), 0, 0);
        QTRY_VERIFY(shown<TextPromptDialog>());
        shown<TextPromptDialog>()->field()->clear();  // no message at all
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        QTRY_COMPARE(sent.count(), 1);
        const QJsonArray got = sixth.call("GET", "/friends/requests").list();
        QCOMPARE(got.size(), 1);
        QVERIFY(got.at(0).toObject().value("message").toString().isEmpty());
    }

    void chatInfoPage() {
        ServerTestUser seventh(*server_, QStringLiteral("13500000007"));
        QVERIFY(seventh.call("PATCH", "/user/me", QJsonObject{{"nickname", "小七"}}).ok());
        QVERIFY(
            seventh.call("POST", "/friends/requests", QJsonObject{{"target_id", me_->id}}).ok());
        const QString requestId = requestFrom(*me_, QStringLiteral("小七"));
        QVERIFY(me_->call("POST", "/friends/requests/" + requestId + "/accept").ok());
        ContactsState contacts;
        ConversationState conversations;  // no conversation with them yet
        ChatInfoPage page("p2p:" + seventh.id, seventh.id, contacts, conversations, nullptr,
                          window_.get());
        page.resize(400, 640);
        page.show();
        QSignalSpy loaded(&page, &ChatInfoPage::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(page.nameLabel()->text(), QStringLiteral("小七"));
        QVERIFY(!page.listedKey());

        // Without a listed conversation the switches stay and say so.
        QTest::mouseClick(page.pinSwitch(), Qt::LeftButton);
        QVERIFY(!page.pinSwitch()->isChecked());
        QTRY_VERIFY(Notice::current(&page));
        QCOMPARE(Notice::current(&page)->text(), QStringLiteral("已置顶"));
        auto clearing = page.clearHistory();
        QTRY_VERIFY(shown<ConfirmDialog>());
        QTest::mouseClick(shown<ConfirmDialog>()->findChild<QPushButton *>("confirmAccept"),
                          Qt::LeftButton);
        tovi_test::await(std::move(clearing));
        QCOMPARE(Notice::current(&page)->text(), QStringLiteral("暂无聊天记录可清空"));

        // The remark: saved, shown as the name, the nickname under it.
        auto editing = page.editRemark();
        QTRY_VERIFY(shown<TextPromptDialog>());
        shown<TextPromptDialog>()->field()->setText(QStringLiteral("  七哥 "));
        QTest::keyClick(shown<TextPromptDialog>()->field(), Qt::Key_Return);
        tovi_test::await(std::move(editing));
        QCOMPARE(page.remark().value_or(QString()), QStringLiteral("七哥"));
        QCOMPARE(page.nameLabel()->text(), QStringLiteral("七哥"));
        QCOMPARE(contacts.friendById(seventh.id)->remark(), QStringLiteral("七哥"));

        // Deleting the friend, confirmed.
        auto removing = page.deleteFriend();
        QTRY_VERIFY(shown<ConfirmDialog>());
        QTest::mouseClick(shown<ConfirmDialog>()->findChild<QPushButton *>("confirmAccept"),
                          Qt::LeftButton);
        tovi_test::await(std::move(removing));
        QVERIFY(!contacts.isFriend(seventh.id));
    }
};

QTEST_MAIN(TestContactsScreens)
#include "test_contacts_screens.moc"

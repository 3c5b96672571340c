// Local search on the dev server: A runs the desktop shell with the real chat
// area and the message cache; B writes through plain REST calls. A message
// that arrives while its chat is closed is found from the list's search and
// opens at its place; find in the chat walks the matches, also from the chat's
// settings; Ctrl+K switches.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/chat_find_bar.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "pages/desktop/desktop_p2p_settings.h"
#include "pages/desktop/desktop_shell.h"
#include "pages/desktop/quick_switcher.h"
#include "pages/shell_pages.h"
#include "platform/app_paths.h"
#include "platform/desktop_notify.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "state/chat_find.h"
#include "state/contacts_state.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "widgets/conv_list_model.h"
#include "widgets/message_flash.h"
#include "widgets/search_results_model.h"
#include "widgets/timeline_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestLocalSearchLive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_, b_;
    std::unique_ptr<ConversationState> state_;
    std::unique_ptr<AuthState> auth_;
    std::unique_ptr<ContactsState> contacts_;
    std::unique_ptr<DesktopShell> shell_;
    QString key_;     // A's conversation with B
    QString target_;  // the message to find

    QString say(const QString &text) {
        return b_
            ->call("POST", QStringLiteral("/messages"),
                   QJsonObject{{"chat_type", 1},
                               {"receiver_id", a_->id},
                               {"msg_type", "text"},
                               {"content", text}})
            .obj()
            .value("id")
            .toString();
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        TokenStore::setKeychainEnabledForTests(false);
        DesktopNotify::setAttentionHook([] {});

        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000011"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000012"));
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty());

        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        bool saved = false;
        TokenStore::save(a_->token, a_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);

        state_ = std::make_unique<ConversationState>();
        auth_ = std::make_unique<AuthState>();
        contacts_ = std::make_unique<ContactsState>();
        MessageStore::instance().attach(state_.get());
        MessageStore::instance().bind();
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.chatArea = shellChatArea(state_.get(), auth_.get(), nullptr, contacts_.get());
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->resize(1000, 680);
        shell_->show();
        shell_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(shell_.get()));
        QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 10000);
        QTRY_VERIFY(!state_->refreshInFlight());
    }

    void cleanupTestCase() {
        shell_.reset();
        bool closed = false;
        WsClient::instance().disconnect().then([&] { closed = true; });
        QTRY_VERIFY(closed);
        MessageStore::instance().resetForTests();
        state_.reset();
        auth_.reset();
        contacts_.reset();
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void aMessageReceivedWhileItsChatIsClosedIsFoundAndOpensAtIt() {
        target_ = say(QStringLiteral("周六的暗号是青山绿水"));
        QVERIFY(!target_.isEmpty());
        // More than a page after it: the chat opens on newer messages.
        for (int i = 1; i <= 60; ++i) {
            say(QStringLiteral("闲聊 %1").arg(i));
        }
        QTRY_VERIFY(state_->findChat(QString(), b_->id));
        key_ = state_->findChat(QString(), b_->id)->id;
        // All of them in the cache. Those that came before the list knew the
        // chat wait there without its key until a search or the chat files them.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                MessageStore::instance().fileUnkeyed();
                return LocalDB::instance()
                    .searchConversation(key_, QStringLiteral("闲聊"), 100)
                    .size();
            }(),
            60, 15000);
        QVERIFY(!shell_->chatAreaView());

        DesktopConvPanel *panel = shell_->convPanel();
        panel->searchField()->setText(QStringLiteral("青山"));
        const SearchResultsModel *m = panel->resultsModel();
        QCOMPARE(m->rowCount(), 2);
        const QString name = state_->find(key_)->name;
        QCOMPARE(m->index(1).data(Qt::AccessibleTextRole).toString(),
                 name + QStringLiteral("，聊天记录 1 条"));
        const QRect r = panel->resultsView()->visualRect(m->index(1));
        QTest::mouseClick(panel->resultsView()->viewport(), Qt::LeftButton, {}, r.center());

        QTRY_VERIFY(shell_->chatAreaView());
        DesktopChatAreaView *view = shell_->chatAreaView();
        QCOMPARE(view->flash()->messageId(), target_);
        QTRY_VERIFY_WITH_TIMEOUT(view->timeline()->isOnScreen(target_), 15000);
        QTRY_VERIFY(view->flash()->showing());
    }

    void findInTheChatWalksItsMatches() {
        DesktopChatAreaView *view = shell_->chatAreaView();
        QVERIFY(view);
        QVERIFY(!view->findBar()->isVisible());
        shell_->activateWindow();
        QTest::keyClick(view->timeline(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(view->findBar()->isVisible());
        QVERIFY(view->findBar()->field()->hasFocus());
        view->findBar()->field()->setText(QStringLiteral("闲聊"));
        QCOMPARE(view->findBar()->positionLabel()->text(), QStringLiteral("60/60"));
        QVERIFY(!view->findBar()->nextButton()->isEnabled());
        // Enter goes up to older matches, the next button back down.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(view->findBar()->field(), Qt::Key_Return);
        }
        QCOMPARE(view->findBar()->positionLabel()->text(), QStringLiteral("57/60"));
        QTest::mouseClick(view->findBar()->nextButton(), Qt::LeftButton);
        QCOMPARE(view->findBar()->positionLabel()->text(), QStringLiteral("58/60"));
        const QString shown = view->find()->currentId();
        QTRY_VERIFY_WITH_TIMEOUT(view->timeline()->isOnScreen(shown), 10000);
        QCOMPARE(view->flash()->messageId(), shown);

        view->findBar()->field()->setText(QStringLiteral("没有这句"));
        QCOMPARE(view->findBar()->positionLabel()->text(), QStringLiteral("无结果"));
        QTest::keyClick(view->findBar()->field(), Qt::Key_Escape);
        QVERIFY(!view->findBar()->isVisible());
    }

    void theChatSettingsOpenTheFindBar() {
        DesktopChatAreaView *view = shell_->chatAreaView();
        QVERIFY(view);
        QVERIFY(!view->findBar()->isVisible());
        QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
        DesktopP2PSettings *panel = nullptr;
        QTRY_VERIFY((panel = view->sidePanelSlot()->findChild<DesktopP2PSettings *>()));
        QTRY_VERIFY(panel->findButton()->isVisible());
        QCOMPARE(panel->findButton()->accessibleName(), QStringLiteral("查找聊天记录"));

        QTest::mouseClick(panel->findButton(), Qt::LeftButton);
        // The panel makes way; the bar takes the keyboard.
        QVERIFY(view->findBar()->isVisible());
        QVERIFY(!view->area()->settingsOpen());
        QTRY_VERIFY(!view->sidePanelSlot()->findChild<DesktopP2PSettings *>());
        QVERIFY(view->sidePanelSlot()->isHidden());
        QTRY_VERIFY(view->findBar()->field()->hasFocus());
        view->findBar()->field()->setText(QStringLiteral("青山绿水"));
        QCOMPARE(view->findBar()->positionLabel()->text(), QStringLiteral("1/1"));
        QCOMPARE(view->find()->currentId(), target_);
        QTest::keyClick(view->findBar()->field(), Qt::Key_Escape);
        QVERIFY(!view->findBar()->isVisible());
    }

    void ctrlKSwitchesFromAnywhere() {
        shell_->closeConversation();
        QVERIFY(!shell_->chatAreaView());
        DesktopConvPanel *panel = shell_->convPanel();
        panel->searchField()->clear();
        panel->searchField()->setFocus();
        // A text field would take Ctrl+K for itself.
        QTest::keyClick(panel->searchField(), Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(shell_->quickSwitcher() && shell_->quickSwitcher()->isVisible());
        QuickSwitcher *sw = shell_->quickSwitcher();
        QCOMPARE(sw->model()->index(0).data(Qt::DisplayRole).toString(),
                 QStringLiteral("最近聊天"));
        QCOMPARE(sw->list()->currentIndex().row(), 1);
        QTest::keyClick(sw->field(), Qt::Key_Return);
        QTRY_VERIFY(!shell_->quickSwitcher());
        QVERIFY(shell_->selected());
        QCOMPARE(shell_->selected()->id, key_);

        // Esc closes it without opening anything.
        shell_->closeConversation();
        QTest::keyClick(shell_.get(), Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(shell_->quickSwitcher() && shell_->quickSwitcher()->isVisible());
        QTest::keyClick(shell_->quickSwitcher()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!shell_->quickSwitcher());
        QVERIFY(!shell_->selected());
    }
};

QTEST_MAIN(TestLocalSearchLive)
#include "test_local_search.moc"

// Two users on the dev server. A runs the desktop shell (conversation list
// panel, state, realtime channel); B and C act through plain REST calls and
// B listens on a WebSocket of its own. What A's list shows is what the real
// server's events and answers make of it.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "pages/desktop/desktop_shell.h"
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
#include "state/conversation_state.h"
#include "widgets/conv_list_model.h"

#include <qcoro/qcorotask.h>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

class TestConvListLive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_, b_, c_;
    std::unique_ptr<ConversationState> state_;
    std::unique_ptr<AuthState> auth_;
    std::unique_ptr<DesktopShell> shell_;

    ConvListModel &model() const { return *shell_->convPanel()->model(); }
    // The row of A's list whose conversation is with this peer or group.
    int rowOf(const QString &peer, const QString &group = {}) const {
        for (int i = 0; i < model().rowCount(); ++i) {
            const ConversationItem *c = model().itemAt(i);
            if (group.isEmpty() ? (c->kind != QLatin1String("group") && c->peerId == peer)
                                : c->groupId == group) {
                return i;
            }
        }
        return -1;
    }
    QVariant at(int row, int role) const { return model().index(row).data(role); }
    QString sendText(ServerTestUser &from, const QJsonObject &body) {
        return from.call("POST", QStringLiteral("/messages"), body).obj().value("id").toString();
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        LocalDB::instance().clearAllConversations();
        TokenStore::setKeychainEnabledForTests(false);
        DesktopNotify::setAttentionHook([] {});

        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000001"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000002"));
        c_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000003"));
        QVERIFY(!a_->token.isEmpty() && !b_->token.isEmpty() && !c_->token.isEmpty());
        QVERIFY(b_->connectWs() == 0);

        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        bool saved = false;
        TokenStore::save(a_->token, a_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);

        state_ = std::make_unique<ConversationState>();
        auth_ = std::make_unique<AuthState>();
        DesktopShellDeps deps;
        deps.auth = auth_.get();
        deps.conversations = state_.get();
        deps.chatArea = shellChatArea(state_.get(), auth_.get(), nullptr);
        shell_ = std::make_unique<DesktopShell>(std::move(deps));
        shell_->resize(1000, 680);
        shell_->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell_.get()));
        // The shell opens the channel and loads the list after its first frame.
        QTRY_COMPARE_WITH_TIMEOUT(WsClient::instance().state(), WsState::connected, 10000);
        QTRY_VERIFY(!state_->refreshInFlight());
    }

    void cleanupTestCase() {
        shell_.reset();
        bool closed = false;
        WsClient::instance().disconnect().then([&] { closed = true; });
        QTRY_VERIFY(closed);
        state_.reset();
        auth_.reset();
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void messagesReachTheListAndReadReachesTheSender() {
        // C writes first, then B: B's conversation is on top.
        sendText(*c_, QJsonObject{{"chat_type", 1},
                                  {"receiver_id", a_->id},
                                  {"msg_type", "text"},
                                  {"content", "在吗"}});
        QTRY_VERIFY(rowOf(c_->id) >= 0);
        const QString fromB = sendText(*b_, QJsonObject{{"chat_type", 1},
                                                        {"receiver_id", a_->id},
                                                        {"msg_type", "text"},
                                                        {"content", "晚上吃饭吗"}});
        QVERIFY(!fromB.isEmpty());
        QTRY_COMPARE(rowOf(b_->id), 0);
        QTRY_COMPARE(at(0, ConvListModel::PreviewRole).toString(), QStringLiteral("晚上吃饭吗"));
        QCOMPARE(at(0, ConvListModel::BadgeRole).toString(), QStringLiteral("1"));
        QCOMPARE(rowOf(c_->id), 1);
        QCOMPARE(at(1, ConvListModel::BadgeRole).toString(), QStringLiteral("1"));
        QVERIFY(!at(0, ConvListModel::TimeRole).toString().isEmpty());
        QTRY_COMPARE(state_->unreadMessages(), 2);

        // A picture from B: the preview follows, the count grows.
        sendText(*b_, QJsonObject{{"chat_type", 1},
                                  {"receiver_id", a_->id},
                                  {"msg_type", "image"},
                                  {"media_url", "/uploads/x.png"}});
        QTRY_COMPARE(at(rowOf(b_->id), ConvListModel::PreviewRole).toString(),
                     QStringLiteral("[图片]"));
        QCOMPARE(at(rowOf(b_->id), ConvListModel::BadgeRole).toString(), QStringLiteral("2"));

        // A opens B's conversation from the list: the chat area opens and
        // reports it read, which clears the badge.
        b_->clearEvents();
        QCOMPARE(shell_->chatSlot()->objectName(), QStringLiteral("emptyChat"));
        const QRect r = shell_->convPanel()->view()->visualRect(model().index(rowOf(b_->id)));
        QTest::mouseClick(shell_->convPanel()->view()->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(shell_->selected());
        QCOMPARE(shell_->selected()->peerId.value_or(QString()), b_->id);
        QVERIFY(shell_->chatSlot()->objectName() != QStringLiteral("emptyChat"));
        QTRY_COMPARE(at(rowOf(b_->id), ConvListModel::BadgeRole).toString(), QString());
        QCOMPARE(state_->unreadMessages(), 1);
        const QJsonObject receipt = b_->waitEvent(QStringLiteral("message_read"));
        QVERIFY2(!receipt.isEmpty(), "B got no read receipt");
        QCOMPARE(receipt.value("reader_id").toVariant().toString(), a_->id);
        // The server agrees after a reload.
        bool done = false;
        state_->refresh().then([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(at(rowOf(b_->id), ConvListModel::BadgeRole).toString(), QString());
    }

    void mentionInAGroupShowsTheMarker() {
        const ServerReply created =
            b_->call("POST", QStringLiteral("/groups"),
                     QJsonObject{{"name", "周末爬山"}, {"member_ids", QJsonArray{a_->id, c_->id}}});
        const QString gid = created.obj().value("id").toString();
        QVERIFY(!gid.isEmpty());
        QTRY_VERIFY(rowOf(QString(), gid) >= 0);
        QTRY_VERIFY(!state_->refreshInFlight());
        sendText(
            *c_,
            QJsonObject{
                {"chat_type", 2}, {"group_id", gid}, {"msg_type", "text"}, {"content", "谁去"}});
        QTRY_COMPARE(at(rowOf(QString(), gid), ConvListModel::PreviewRole).toString(),
                     QStringLiteral("谁去"));
        QCOMPARE(at(rowOf(QString(), gid), ConvListModel::MarkerRole).toString(), QString());
        sendText(*b_, QJsonObject{{"chat_type", 2},
                                  {"group_id", gid},
                                  {"msg_type", "text"},
                                  {"content", "@A 来吗"},
                                  {"mentions", QJsonArray{a_->id}}});
        QTRY_COMPARE(at(rowOf(QString(), gid), ConvListModel::MarkerRole).toString(),
                     QStringLiteral("[有人@了你] "));
        QCOMPARE(rowOf(QString(), gid), 0);
        QCOMPARE(at(0, ConvListModel::PreviewRole).toString(), QStringLiteral("@A 来吗"));
        QVERIFY(at(0, Qt::AccessibleTextRole).toString().contains(QStringLiteral("[有人@了你]")));
    }
};

QTEST_MAIN(TestConvListLive)
#include "test_conv_list.moc"

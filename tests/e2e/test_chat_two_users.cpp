// Two users chat through the dev server: A is this client (its chat screen,
// services and WebSocket), B a second client speaking plain REST and WebSocket.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/ws_client.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/time_display.h"
#include "widgets/timeline_view.h"

#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray png(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

}  // namespace

class TestChatTwoUsers : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;
    std::unique_ptr<ServerTestUser> b_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        LocalDB::instance().setDirectoryForTests(data_.path());
        ImageCache::instance().setDiskFolderForTests(data_.path() + "/images");
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13600000001"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13600000002"));
        // Friends, so that each hears of the other's presence.
        QVERIFY(b_->call("POST", "/friends/requests", QJsonObject{{"target_id", a_->id}}).ok());
        const QString rid =
            a_->call("GET", "/friends/requests").list().at(0).toObject().value("id").toString();
        QVERIFY(a_->call("POST", "/friends/requests/" + rid + "/accept").ok());
        bool saved = false;
        TokenStore::save(a_->token, a_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
        bool up = false;
        WsClient::instance().connect().then([&] { up = true; });
        QTRY_VERIFY(up);
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);
    }
    void cleanupTestCase() {
        bool down = false;
        WsClient::instance().disconnect().then([&] { down = true; });
        QTRY_VERIFY(down);
        TimeDisplay::setNowProvider({});
    }

    void textPictureReceiptAndPresence() {
        QVERIFY(b_->connectWs() >= 0);
        // B writes first, so that A's conversation list knows the chat.
        QVERIFY(b_->call("POST", "/messages",
                         QJsonObject{{"chat_type", 1},
                                     {"receiver_id", a_->id},
                                     {"msg_type", "text"},
                                     {"content", "你好，A"}})
                    .ok());
        ConversationState conversations;
        conversations.bindWs(WsClient::instance());
        bool listed = false;
        conversations.refresh().then([&] { listed = true; });
        QTRY_VERIFY(listed);
        QVERIFY(conversations.count() >= 1);
        const ConversationItem item = conversations.at(0);
        QCOMPARE(item.peerId.value_or(QString()), b_->id);

        DesktopChatArea area(item, &conversations);
        area.timings().presenceRepaint = std::chrono::milliseconds(50);
        DesktopChatAreaView view(&area);
        view.resize(700, 800);
        view.show();
        area.open();
        QTRY_COMPARE(area.messages().size(), 1);
        QTRY_VERIFY(!area.loading());
        QTRY_VERIFY(area.online());  // B is connected
        QCOMPARE(view.subtitleLabel()->text(), QStringLiteral("在线"));
        // Opening reported the chat read: B hears of it.
        QVERIFY(!b_->waitEvent("message_read").isEmpty());

        // A answers (what the composer does: pending copy, send, confirm).
        const QString cid = MessageService::newClientMsgId();
        Message pending;
        pending.id = "tmp_" + cid;
        pending.clientMsgId = cid;
        pending.fromUser = a_->id;
        pending.toUser = b_->id;
        pending.content = QStringLiteral("你好，B");
        pending.status = Message::Sending;
        pending.createdAt = QDateTime::currentMSecsSinceEpoch();
        area.insertPending(pending);
        SendOptions opts;
        opts.clientMsgId = cid;
        QString sentId;
        MessageService::send(pending.content, "text", b_->id, opts).then([&](const QJsonObject &o) {
            sentId = o.value("id").toString();
            area.confirmSent(cid, sentId);
        });
        QTRY_VERIFY(!sentId.isEmpty());
        QCOMPARE(
            b_->waitEvent("new_message",
                          [&](const QJsonObject &e) { return e.value("id").toString() == sentId; })
                .value("content")
                .toString(),
            QStringLiteral("你好，B"));
        QTRY_COMPARE(area.messages().first().id, sentId);
        QCOMPARE(view.timeline()->layoutOf(sentId)->readText(), QStringLiteral("未读"));

        // B reads it: A sees the receipt.
        QVERIFY(b_->call("POST", "/conversations/p2p:" + a_->id + "/read").ok());
        QTRY_VERIFY(area.messages().first().readByPeer);
        QTRY_COMPARE(view.timeline()->layoutOf(sentId)->readText(), QStringLiteral("已读"));

        // B sends a picture; A's timeline loads it.
        const ServerReply up = b_->upload("image", png(320, 240, Qt::blue), "blue.png");
        QVERIFY2(up.ok(), qPrintable(up.msg));
        const QString url = up.obj().value("url").toString();
        QVERIFY(!url.isEmpty());
        const ServerReply pic = b_->call("POST", "/messages",
                                         QJsonObject{{"chat_type", 1},
                                                     {"receiver_id", a_->id},
                                                     {"msg_type", "image"},
                                                     {"content", ""},
                                                     {"media_url", url}});
        QVERIFY(pic.ok());
        const QString picId = pic.obj().value("id").toString();
        QTRY_VERIFY(view.timeline()->layoutOf(picId) != nullptr);
        view.timeline()->viewport()->repaint();
        QTRY_COMPARE(view.timeline()->layoutOf(picId)->imageState(),
                     MessageLayout::MediaState::Ready);

        // A sends a picture; B gets it, A's echo shows it.
        const QString path = data_.path() + "/green.png";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(png(200, 200, Qt::green));
        }
        QString stored;
        UploadService::upload("image", path).then([&](const QString &u) { stored = u; });
        QTRY_VERIFY(!stored.isEmpty());
        SendOptions picOpts;
        picOpts.mediaUrl = stored;
        QString mine;
        MessageService::send(QString(), "image", b_->id, picOpts).then([&](const QJsonObject &o) {
            mine = o.value("id").toString();
        });
        QTRY_VERIFY(!mine.isEmpty());
        QCOMPARE(
            b_->waitEvent("new_message",
                          [&](const QJsonObject &e) { return e.value("id").toString() == mine; })
                .value("msg_type")
                .toString(),
            QStringLiteral("image"));
        QTRY_VERIFY(view.timeline()->layoutOf(mine) != nullptr);
        view.timeline()->viewport()->repaint();
        QTRY_COMPARE(view.timeline()->layoutOf(mine)->imageState(),
                     MessageLayout::MediaState::Ready);

        // B leaves; eight minutes later A's header says so (under five it still reads 在线).
        b_->socket(0)->close();
        QTRY_VERIFY(!area.online());
        QVERIFY(area.lastSeen().has_value());
        const qint64 seen = *area.lastSeen();
        TimeDisplay::setNowProvider([seen] { return seen + 8 * 60 * 1000 + 5000; });
        QCOMPARE(area.presenceLine(), QStringLiteral("8 分钟前在线"));
        QTRY_COMPARE(view.subtitleLabel()->text(), QStringLiteral("8 分钟前在线"));

        // What was typed stays as the draft when the chat closes, and comes back.
        QString input = QStringLiteral("还没写完");
        area.setInputHooks({[&] { return input; }, [&](const QString &t) { input = t; }});
        area.dispose();
        QCOMPARE(conversations.draftFor({}, b_->id).value_or(QString()),
                 QStringLiteral("还没写完"));
        QString reopened;
        DesktopChatArea again(conversations.at(conversations.indexOf(item.id)), &conversations);
        again.setInputHooks({[&] { return reopened; }, [&](const QString &t) { reopened = t; }});
        again.open();
        QCOMPARE(reopened, QStringLiteral("还没写完"));
    }
};

QTEST_MAIN(TestChatTwoUsers)
#include "test_chat_two_users.moc"

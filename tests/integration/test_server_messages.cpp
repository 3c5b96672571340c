// Chats on the dev server: the echo, history paging, receipts, recall, the
// three deletions, conversations, favourites and uploads, driven as two or
// three users at once.

#include "dev_server.h"
#include "test_server_client.h"

#include <sys/stat.h>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
QJsonObject textTo(const QString &peer, const QString &text, const QString &clientId = {}) {
    QJsonObject o{{"chat_type", 1}, {"receiver_id", peer}, {"msg_type", "text"}, {"content", text}};
    if (!clientId.isEmpty())
        o.insert("client_msg_id", clientId);
    return o;
}
QJsonObject textToGroup(const QString &gid, const QString &text) {
    return QJsonObject{
        {"chat_type", 2}, {"group_id", gid}, {"msg_type", "text"}, {"content", text}};
}
QStringList ids(const QJsonArray &list) {
    QStringList out;
    for (const QJsonValue &v : list)
        out.append(v.toObject().value("id").toString());
    return out;
}
}  // namespace

class TestServerMessages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        a = std::make_unique<ServerTestUser>(server, QStringLiteral("13700000001"));
        b = std::make_unique<ServerTestUser>(server, QStringLiteral("13700000002"));
        c = std::make_unique<ServerTestUser>(server, QStringLiteral("13700000003"));
        QVERIFY(a->connectWs() >= 0);
        QVERIFY(b->connectWs() >= 0);
        QVERIFY(c->connectWs() >= 0);
    }
    void init() {
        a->clearEvents();
        b->clearEvents();
        c->clearEvents();
    }

    void newMessageReachesBothSidesWithTheClientId() {
        const ServerReply r =
            a->call("POST", "/messages", textTo(b->id, "你好 😀 https://example.org", "cid-1"));
        QVERIFY2(r.ok(), qPrintable(r.msg));
        const QString id = r.obj().value("id").toString();
        for (ServerTestUser *u : {a.get(), b.get()}) {
            const QJsonObject e = u->waitEvent("new_message");
            QCOMPARE(e.value("id").toString(), id);
            QCOMPARE(e.value("client_msg_id").toString(), QStringLiteral("cid-1"));
            QCOMPARE(e.value("sender_id").toString(), a->id);
            QCOMPARE(e.value("from_user").toString(), a->id);
            QCOMPARE(e.value("receiver_id").toString(), b->id);
            QCOMPARE(e.value("to_user").toString(), b->id);
            QCOMPARE(e.value("chat_type").toInt(), 1);
            QCOMPARE(e.value("content").toString(), QStringLiteral("你好 😀 https://example.org"));
            QVERIFY(e.value("created_at").toDouble() > 1e12);
            QVERIFY(e.contains("sender_name") && e.contains("sender_avatar") &&
                    e.contains("mention_all"));
        }
        QCOMPARE(a->waitEvent("message_ack").value("client_msg_id").toString(),
                 QStringLiteral("cid-1"));
        QVERIFY(!c->sees("new_message"));
        // A retried send with the same client id is the same message.
        QCOMPARE(a->call("POST", "/messages", textTo(b->id, "你好", "cid-1"))
                     .obj()
                     .value("id")
                     .toString(),
                 id);
    }

    void conversationListCarriesPreviewUnreadAndKeys() {
        ServerTestUser d(server, QStringLiteral("13700000004"));
        QVERIFY(a->call("POST", "/messages", textTo(d.id, "第一条")).ok());
        QVERIFY(a->call("POST", "/messages",
                        QJsonObject{{"chat_type", 1},
                                    {"receiver_id", d.id},
                                    {"msg_type", "image"},
                                    {"media_url",
                                     "/uploads/image/202401/0123456789abcdef0123456789abcdef.png"}})
                    .ok());
        const QJsonArray list = d.call("GET", "/conversations").list();
        QCOMPARE(list.size(), 1);
        const QJsonObject conv = list.at(0).toObject();
        QCOMPARE(conv.value("kind").toString(), QStringLiteral("p2p"));
        QCOMPARE(conv.value("peer_id").toString(), a->id);
        QCOMPARE(conv.value("unread").toInt(), 2);
        QCOMPARE(conv.value("last_text").toString(), QStringLiteral("[图片]"));
        QCOMPARE(conv.value("last_sender_id").toString(), a->id);
        QVERIFY(conv.value("last_time").toDouble() > 1e12);
        const QString key = conv.value("id").toString();
        QVERIFY(key.startsWith("p2p:") && key.endsWith(":" + a->id));
        // Every key form of the same chat works.
        for (const QString &k : QStringList{key, QStringLiteral("p2p:") + a->id})
            QVERIFY(
                d.call("POST", "/conversations/" + k + "/pin", QJsonObject{{"pinned", true}}).ok());
        QVERIFY(d.call("GET", "/conversations").list().at(0).toObject().value("pinned").toBool());
        QVERIFY(
            d.call("POST", "/conversations/" + key + "/mute", QJsonObject{{"muted", true}}).ok());
        QVERIFY(d.call("GET", "/conversations").list().at(0).toObject().value("muted").toBool());
        // Someone else's chat is not reachable through a crafted key.
        QCOMPARE(c->call("POST", "/conversations/p2p:" + a->id + ":" + d.id + "/read").status, 404);
        QCOMPARE(d.call("POST", "/conversations/group:999999/read").status, 404);
        QVERIFY(d.call("DELETE", "/conversations/" + key).ok());
        QCOMPARE(d.call("GET", "/conversations").list().size(), 0);
        QVERIFY(a->call("POST", "/messages", textTo(d.id, "又来了")).ok());
        QCOMPARE(d.call("GET", "/conversations").list().size(), 1);
    }

    void historyPagesBackBySeconds() {
        ServerTestUser e(server, QStringLiteral("13700000005"));
        QStringList sent;
        for (int i = 0; i < 65; ++i) {
            sent.prepend(a->call("POST", "/messages", textTo(e.id, QString::number(i)))
                             .obj()
                             .value("id")
                             .toString());
            if (i % 3 == 2)
                QVERIFY(server.advanceClock(1000));  // three messages per second
        }
        const QString base = "/messages?chat_type=1&limit=30&peer_id=" + a->id;
        const QJsonArray page1 = e.call("GET", base).list();
        QCOMPARE(ids(page1), sent.mid(0, 30));
        QStringList seen = ids(page1);
        qint64 before = qint64(page1.last().toObject().value("created_at").toDouble()) / 1000;
        for (int guard = 0; guard < 5 && seen.size() < 65; ++guard) {
            const QJsonArray page =
                e.call("GET", base + "&before=" + QString::number(before)).list();
            QVERIFY(!page.isEmpty());
            for (const QString &id : ids(page))
                if (!seen.contains(id))
                    seen.append(id);
            before = qint64(page.last().toObject().value("created_at").toDouble()) / 1000;
        }
        QCOMPARE(seen, sent);  // nothing skipped, nothing out of order
        QCOMPARE(e.call("GET", base + "&before=" + QString::number(before - 10)).list().size(), 0);
        // Only the two participants see the chat.
        QCOMPARE(c->call("GET", "/messages?chat_type=1&peer_id=" + a->id).list().size(), 0);
    }

    void readReportProducesReceipts() {
        const QString m1 =
            a->call("POST", "/messages", textTo(b->id, "读了吗")).obj().value("id").toString();
        const QString m2 =
            a->call("POST", "/messages", textTo(b->id, "读了吗？")).obj().value("id").toString();
        QVERIFY(b->connectWs() == 1);  // the reader's second device
        b->clearEvents();
        QVERIFY(b->call("POST", "/conversations/p2p:" + a->id + "/read").ok());
        const QJsonObject receipt = a->waitEvent("message_read");
        QCOMPARE(receipt.value("reader_id").toString(), b->id);
        QCOMPARE(receipt.value("chat_type").toInt(), 1);
        QVERIFY(receipt.value("message_ids").toArray().contains(m1));
        QVERIFY(receipt.value("message_ids").toArray().contains(m2));
        for (int dev : {0, 1})
            QCOMPARE(
                b->waitEvent("conv_read", {}, dev).value("peer_ids").toArray().at(0).toString(),
                a->id);
        const QJsonArray history = a->call("GET", "/messages?chat_type=1&peer_id=" + b->id).list();
        QVERIFY(history.at(0).toObject().value("read_by_peer").toBool());
        const QJsonObject conv = a->call("GET", "/conversations").list().at(0).toObject();
        QCOMPARE(conv.value("last_read_by_peer").toBool(false), true);
        QCOMPARE(a->call("GET", "/messages/" + m1 + "/reads")
                     .list()
                     .at(0)
                     .toObject()
                     .value("id")
                     .toString(),
                 b->id);
        // Reading again sends no second receipt.
        QVERIFY(b->call("POST", "/conversations/p2p:" + a->id + "/read").ok());
        QVERIFY(!a->sees("message_read"));
        b->socket(1)->close();
    }

    void recallOnlyByTheSenderWithinTheWindow() {
        const QString id =
            a->call("POST", "/messages", textTo(b->id, "说错了")).obj().value("id").toString();
        QCOMPARE(b->call("POST", "/messages/" + id + "/recall").status, 403);
        QCOMPARE(c->call("POST", "/messages/" + id + "/recall").status, 404);
        QVERIFY(a->call("POST", "/messages/" + id + "/recall").ok());
        for (ServerTestUser *u : {a.get(), b.get()})
            QCOMPARE(u->waitEvent("message_recalled").value("id").toString(), id);
        const QJsonObject m =
            b->call("GET", "/messages?chat_type=1&peer_id=" + a->id).list().at(0).toObject();
        QVERIFY(m.value("recalled").toBool());
        QVERIFY(m.value("content").toString().isEmpty());

        const QString late =
            a->call("POST", "/messages", textTo(b->id, "太晚了")).obj().value("id").toString();
        QVERIFY(server.advanceClock(119'000));
        const QString edge =
            a->call("POST", "/messages", textTo(b->id, "刚好")).obj().value("id").toString();
        QVERIFY(server.advanceClock(1'500));
        QCOMPARE(a->call("POST", "/messages/" + late + "/recall").status, 403);
        QVERIFY(a->call("POST", "/messages/" + edge + "/recall").ok());
    }

    void theThreeDeletions() {
        const QString mine =
            a->call("POST", "/messages", textTo(b->id, "只删我这边")).obj().value("id").toString();
        QVERIFY(b->call("DELETE", "/messages/" + mine).ok());
        QVERIFY(
            !ids(b->call("GET", "/messages?chat_type=1&peer_id=" + a->id).list()).contains(mine));
        QVERIFY(
            ids(a->call("GET", "/messages?chat_type=1&peer_id=" + b->id).list()).contains(mine));

        const QString both =
            a->call("POST", "/messages", textTo(b->id, "双方删除")).obj().value("id").toString();
        QCOMPARE(b->call("POST", "/messages/" + both + "/delete-both").status, 403);
        QVERIFY(a->call("POST", "/messages/" + both + "/delete-both").ok());
        for (ServerTestUser *u : {a.get(), b.get()}) {
            QCOMPARE(u->waitEvent("message_both_deleted").value("id").toString(), both);
            QVERIFY(!ids(u->call("GET",
                                 "/messages?chat_type=1&peer_id=" + (u == a.get() ? b->id : a->id))
                             .list())
                         .contains(both));
        }

        const ServerReply g =
            a->call("POST", "/groups",
                    QJsonObject{{"name", "删除测试"}, {"member_ids", QJsonArray{b->id, c->id}}});
        const QString gid = g.obj().value("id").toString();
        const QString byB =
            b->call("POST", "/messages", textToGroup(gid, "群消息")).obj().value("id").toString();
        const QString byA = a->call("POST", "/messages", textToGroup(gid, "群主的消息"))
                                .obj()
                                .value("id")
                                .toString();
        QCOMPARE(c->call("POST", "/messages/" + byB + "/admin-delete").status,
                 403);  // a plain member
        QCOMPARE(b->call("POST", "/messages/" + byA + "/admin-delete").status, 403);
        QVERIFY(b->call("POST", "/messages/" + byB + "/admin-delete").ok());  // the sender
        QVERIFY(a->call("POST", "/messages/" + byA + "/admin-delete").ok());  // the owner
        QCOMPARE(c->waitEvent("message_admin_deleted",
                              [&](const QJsonObject &d) { return d.value("id").toString() == byA; })
                     .value("group_id")
                     .toString(),
                 gid);
        QCOMPARE(a->call("POST", "/messages/" + byA + "/delete-both").status, 404);
    }

    void groupReceiptsCountReaders() {
        const QString gid =
            a->call("POST", "/groups",
                    QJsonObject{{"name", "已读"}, {"member_ids", QJsonArray{b->id, c->id}}})
                .obj()
                .value("id")
                .toString();
        const QString id =
            a->call("POST", "/messages", textToGroup(gid, "大家好")).obj().value("id").toString();
        a->clearEvents();
        QVERIFY(b->call("POST", "/conversations/group:" + gid + "/read").ok());
        QVERIFY(c->call("POST", "/conversations/group:" + gid + "/read").ok());
        for (int i = 0; i < 2; ++i) {
            const QJsonObject r = a->waitEvent("message_read");
            QCOMPARE(r.value("chat_type").toInt(), 2);
            QCOMPARE(r.value("group_id").toString(), gid);
        }
        const QJsonArray history = a->call("GET", "/messages?chat_type=2&group_id=" + gid).list();
        QCOMPARE(history.at(0).toObject().value("read_count").toInt(), 2);
        QCOMPARE(a->call("GET", "/messages/" + id + "/reads").list().size(), 2);
    }

    void badMessagesAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty text")
            << QByteArray(R"({"chat_type":1,"receiver_id":"%1","msg_type":"text","content":"  "})");
        QTest::newRow("unknown kind")
            << QByteArray(R"({"chat_type":1,"receiver_id":"%1","msg_type":"exe","content":"x"})");
        QTest::newRow("image without url")
            << QByteArray(R"({"chat_type":1,"receiver_id":"%1","msg_type":"image"})");
        QTest::newRow("script url") << QByteArray(
            R"({"chat_type":1,"receiver_id":"%1","msg_type":"file","media_url":"javascript:x"})");
        QTest::newRow("no receiver")
            << QByteArray(R"({"chat_type":1,"msg_type":"text","content":"x"})");
        QTest::newRow("meta not object") << QByteArray(
            R"({"chat_type":1,"receiver_id":"%1","msg_type":"text","content":"x","media_meta":3})");
        QTest::newRow("not a member")
            << QByteArray(R"({"chat_type":2,"group_id":"20001","msg_type":"text","content":"x"})");
        QTest::newRow("malformed") << QByteArray(R"({"chat_type":1,"receiver_id":)");
    }
    void badMessagesAreRefused() {
        QFETCH(QByteArray, body);
        ServerTestUser stranger(server, QStringLiteral("13700000006"));
        const ServerReply r =
            stranger.rawCall("POST", "/messages", QByteArray(body).replace("%1", a->id.toLatin1()));
        QVERIFY2(r.status >= 400 && r.status < 500, qPrintable(QString::number(r.status)));
        QVERIFY(!r.msg.isEmpty());
    }

    // The longest text is 5,000 characters (UTF-16 units); one more is refused
    // with a message the sender can read.
    void textLengthIsBounded() {
        QVERIFY(a->call("POST", "/messages", textTo(b->id, QString(5000, QChar(u'字')))).ok());
        const ServerReply r =
            a->call("POST", "/messages", textTo(b->id, QString(5001, QChar(u'字'))));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.msg, QStringLiteral("消息过长"));
        // So is the media meta: 4,096 characters of compact JSON at most.
        const auto withMeta = [this](int compactSize) {
            QJsonObject o = textTo(b->id, QStringLiteral("图"));
            // {"note":"…"} is 11 characters around the note.
            o.insert("media_meta", QJsonObject{{"note", QString(compactSize - 11, u'm')}});
            return o;
        };
        QVERIFY(a->call("POST", "/messages", withMeta(4096)).ok());
        const ServerReply meta = a->call("POST", "/messages", withMeta(4097));
        QCOMPARE(meta.status, 400);
        QCOMPARE(meta.msg, QStringLiteral("消息过长"));
    }

    void uploadsComeBackByteIdentical() {
        QByteArray bin(300 * 1024, Qt::Uninitialized);
        for (char &ch : bin)
            ch = char(QRandomGenerator::global()->bounded(256));
        ServerReply r = a->upload("file", bin, "../../报告 final.pdf");
        QVERIFY2(r.ok(), qPrintable(r.msg));
        const QString path = r.obj().value("url").toString();
        QVERIFY(path.startsWith("/uploads/file/"));
        QVERIFY(!path.contains("报告") && !path.contains(".."));
        int status = 0;
        QCOMPARE(b->download(path, &status), bin);
        QCOMPARE(status, 200);

        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += QByteArray(1000, 'x');
        r = a->upload("image", png, "a.jpg");
        QVERIFY(r.ok());
        QVERIFY(r.obj().value("path").toString().endsWith(".png"));
        QCOMPARE(a->download(r.obj().value("path").toString()), png);
        QCOMPARE(a->upload("avatar", "not a picture", "x.png").status, 400);
        QCOMPARE(a->upload("exe", "x", "x").status, 404);
        ServerTestUser anon(server, QString());
        QCOMPARE(anon.upload("file", "x", "x.txt").status, 401);
    }

    void oversizeRequestsAreRefused() {
        DevServer small({QStringLiteral("--max-upload"), QStringLiteral("100000")});
        QVERIFY(small.isRunning());
        ServerTestUser u(small, QStringLiteral("13700000009"));
        QCOMPARE(u.upload("file", QByteArray(200000, 'x'), "big.bin").status, 413);
        QVERIFY(u.upload("file", QByteArray(90000, 'x'), "ok.bin").ok());
        QCOMPARE(
            u.rawCall("PATCH", "/user/me", "{\"signature\":\"" + QByteArray(2 << 20, 'a') + "\"}")
                .status,
            413);
        // Refused from the headers alone, before any of the body is sent.
        QTcpSocket s;
        s.connectToHost(small.baseUrl().host(), quint16(small.baseUrl().port()));
        QVERIFY(s.waitForConnected(5000));
        s.write(
            "POST /api/v1/upload/file HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n");
        QVERIFY(s.waitForReadyRead(5000));
        QVERIFY(s.readAll().startsWith("HTTP/1.1 413"));
        QVERIFY(u.call("GET", "/user/me").ok());
    }

    // Each route's own limit holds from the headers: a JSON route refuses a
    // body past 1 MiB before it is sent, even one the uploads would take, and
    // requests without a valid token share one bound on what they may announce.
    void bodiesAreBoundedFromTheHeaders() {
        const auto open = [this](const QByteArray &head) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
            if (s->waitForConnected(5000)) {
                s->write(head);
                s->waitForBytesWritten(5000);
            }
            QTest::qWait(50);  // the server reads each head before the next one comes
            return s;
        };
        const auto post = [](const char *route, qint64 length, const QString &token) -> QByteArray {
            QByteArray h = "POST /api/v1/" + QByteArray(route) +
                           " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
            if (!token.isEmpty())
                h += "Authorization: Bearer " + token.toLatin1() + "\r\n";
            return h + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
        };
        const auto answer = [](QTcpSocket &s) -> QByteArray {
            if (s.bytesAvailable() == 0)
                s.waitForReadyRead(5000);
            return s.readAll().left(12);
        };

        auto json = open(post("user/me", 2 << 20, a->token));
        QCOMPARE(answer(*json), QByteArray("HTTP/1.1 413"));

        // Eight anonymous bodies of 1 MiB fill the bound; the ninth is refused.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 8; ++i)
            held.push_back(open(post("auth/login-sms", 1 << 20, QString())));
        auto ninth = open(post("auth/login-sms", 1 << 20, QString()));
        QCOMPARE(answer(*ninth), QByteArray("HTTP/1.1 503"));
        auto forged = open(post("auth/login-sms", 1 << 20, QStringLiteral("v1.forged.token")));
        QCOMPARE(answer(*forged), QByteArray("HTTP/1.1 503"));
        // Signed-in users are not held up by them.
        QVERIFY(a->call("PATCH", "/user/me", QJsonObject{{"signature", "忙"}}).ok());
        // What a closed connection announced is free again.
        held.pop_back();
        QTest::qWait(100);
        const QByteArray body = R"({"phone":"1"})";
        auto later = open(post("auth/login-sms", body.size(), QString()) + body);
        const QByteArray status = answer(*later);
        QVERIFY2(status.startsWith("HTTP/1.1 4"), status.constData());  // the handler's own refusal
    }

    // A request the server refuses from its head alone is answered in turn: the
    // requests sent ahead of it on the same connection (in the same packet)
    // get their answers first, then the refusal, then the connection closes.
    void refusalsFollowPipelinedRequests_data() {
        QTest::addColumn<int>("getsAhead");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<int>("status");
        const QByteArray chunked =
            "POST /api/v1/auth/login-sms HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
            "\r\n5\r\nhello\r\n0\r\n\r\n";
        const QByteArray oversize =
            "POST /api/v1/user/me HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n{";
        const QByteArray hugeHead =
            "GET /api/v1/user/me HTTP/1.1\r\nX-Pad: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
        QTest::newRow("chunked body alone") << 0 << chunked << 411;
        QTest::newRow("a GET, then a chunked body") << 1 << chunked << 411;
        QTest::newRow("a GET, then a body past its limit") << 1 << oversize << 413;
        QTest::newRow("head past 64 KiB alone") << 0 << hugeHead << 431;
    }
    void refusalsFollowPipelinedRequests() {
        QFETCH(int, getsAhead);
        QFETCH(QByteArray, refused);
        QFETCH(int, status);
        QByteArray bytes;
        for (int i = 0; i < getsAhead; ++i)
            bytes += "GET /api/v1/user/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                     a->token.toLatin1() + "\r\n\r\n";
        bytes += refused;
        QTcpSocket s;
        s.connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
        QVERIFY(s.waitForConnected(5000));
        s.write(bytes);
        s.waitForBytesWritten(5000);
        QList<int> expected(getsAhead, 200);
        expected.append(status);
        // The refusal closes the connection, or drains a body still on its
        // way and then closes it; either way it says so.
        QByteArray answer;
        QList<int> statuses;
        QElapsedTimer t;
        t.start();
        while (statuses.size() < expected.size() && t.elapsed() < 5000 &&
               (s.waitForReadyRead(200) || s.bytesAvailable() > 0 ||
                s.state() == QAbstractSocket::ConnectedState)) {
            answer += s.readAll();
            statuses.clear();
            for (qsizetype at = answer.indexOf("HTTP/1.1 "); at >= 0;
                 at = answer.indexOf("HTTP/1.1 ", at + 1))
                statuses.append(answer.mid(at + 9, 3).toInt());
        }
        QCOMPARE(statuses, expected);
        QVERIFY2(answer.mid(answer.lastIndexOf("HTTP/1.1 ")).contains("Connection: close"),
                 answer.constData());
        QVERIFY(a->call("GET", "/user/me").ok());
    }

    // Other users of the machine read no one's messages: a data folder the
    // server makes is 0700, its database with the journal files 0600, whatever
    // the umask says.
    void theDatabaseIsTheOwnersOnly() {
        QTemporaryDir parent;
        const QString dir = parent.filePath(QStringLiteral("fresh"));
        const mode_t oldMask = ::umask(022);
        DevServer own({QStringLiteral("--data"), dir});
        ::umask(oldMask);
        QVERIFY2(own.isRunning(), qPrintable(own.errorString()));
        ServerTestUser u(own, QStringLiteral("13700000010"));
        QVERIFY(u.call("GET", "/user/me").ok());
        QCOMPARE(QFileInfo(dir).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString file = dir + QStringLiteral("/tovi-devserver.db") + QLatin1String(suffix);
            QVERIFY2(QFileInfo::exists(file), suffix);
            QCOMPARE(QFileInfo(file).permissions() & 0x0777,
                     QFileDevice::ReadUser | QFileDevice::WriteUser);
        }
    }

    void favourites() {
        const QString key = "p2p:" + a->id + ":" + b->id;
        ServerReply r = a->call(
            "POST", "/favorites",
            QJsonObject{
                {"item_type", "file"},
                {"content", "合同.pdf"},
                {"source", QString("chat:" + key)},
                {"media_url", "/uploads/file/202401/0123456789abcdef0123456789abcdef.pdf"}});
        QVERIFY(r.ok());
        const QJsonArray list = a->call("GET", "/favorites").list();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toObject().value("filename").toString(), QStringLiteral("合同.pdf"));
        QCOMPARE(list.at(0).toObject().value("from_user_name").toString(),
                 b->user.value("nickname").toString());
        const QString fid = list.at(0).toObject().value("id").toString();
        QCOMPARE(b->call("DELETE", "/favorites/" + fid).status, 404);
        QVERIFY(a->call("DELETE", "/favorites/" + fid).ok());
        QCOMPARE(a->call("GET", "/favorites").list().size(), 0);
    }

private:
    DevServer server;
    std::unique_ptr<ServerTestUser> a, b, c;
};

QTEST_GUILESS_MAIN(TestServerMessages)
#include "test_server_messages.moc"

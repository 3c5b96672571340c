// Every frame the server sends, decoded once: each event type, each key's
// fallback, and unusable data ignored with one log line.

#include "models/ws_event.h"
#include "services/ws_events.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString opt(const std::optional<QString> &v) {
    return v ? *v : QStringLiteral("-");
}

QString opt(const std::optional<qint64> &v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

// One line per event, naming what each consumer reads.
QString describe(const ws::Event &event) {
    struct Describe {
        QString operator()(const ws::Ignored &) const { return QStringLiteral("ignored"); }
        QString operator()(const ws::NewMessage &e) const {
            return QStringLiteral(
                       "new id=%1 chat=%2 group=%3 sender=%4 from=%5 to=%6 "
                       "listTime=%7 listKind=%8 kind=%9 at=%10 name=%11 all=%12 "
                       "mentions=%13")
                .arg(e.message.id, QString::number(e.chatType), e.groupId, e.senderId, e.fromUser,
                     e.receiverId, opt(e.listTimeMs), e.listKind, e.message.kind)
                .arg(e.message.createdAt)
                .arg(e.senderName, e.mentionAll ? QStringLiteral("1") : QStringLiteral("0"),
                     e.mentions.join(QLatin1Char(',')));
        }
        QString operator()(const ws::MessageRead &e) const {
            return QStringLiteral("read ids=%1 chat=%2 reader=%3")
                .arg(e.messageIds.join(QLatin1Char(',')), QString::number(e.chatType),
                     opt(e.readerId));
        }
        QString operator()(const ws::ConvRead &e) const {
            return QStringLiteral("convRead peers=%1 groups=%2")
                .arg(e.peerIds.join(QLatin1Char(',')), e.groupIds.join(QLatin1Char(',')));
        }
        QString operator()(const ws::MessageGone &e) const {
            static const char *kinds[] = {"recalled", "both", "admin"};
            return QStringLiteral("gone %1 id=%2").arg(QLatin1String(kinds[e.kind]), e.id);
        }
        QString operator()(const ws::GroupUpdated &e) const {
            return QStringLiteral("groupUpdated %1 name=%2 avatar=%3 removed=%4")
                .arg(e.groupId, opt(e.name), opt(e.avatarUrl),
                     e.membersRemoved.join(QLatin1Char(',')));
        }
        QString operator()(const ws::GroupDissolved &e) const {
            return QStringLiteral("dissolved ") + e.groupId;
        }
        QString operator()(const ws::FriendsChanged &e) const {
            return e.accepted ? QStringLiteral("friends accepted")
                              : QStringLiteral("friends request");
        }
        QString operator()(const ws::NewMoment &) const { return QStringLiteral("moment"); }
        QString operator()(const ws::MomentLiked &e) const {
            return QStringLiteral("liked %1 by=%2 name=%3").arg(e.momentId, e.userId, e.nickname);
        }
        QString operator()(const ws::MomentCommented &e) const {
            return QStringLiteral("commented %1 id=%2 by=%3 name=%4 text=%5")
                .arg(e.momentId, e.comment.id(), e.comment.authorId(), e.comment.nickname(),
                     e.comment.content());
        }
        QString operator()(const ws::Presence &e) const {
            return QStringLiteral("presence %1 online=%2 seen=%3")
                .arg(e.userId, e.online ? QStringLiteral("1") : QStringLiteral("0"),
                     opt(e.lastSeen));
        }
        QString operator()(const ws::Typing &e) const { return QStringLiteral("typing ") + e.from; }
        QString operator()(const ws::MessageAck &e) const {
            return QStringLiteral("ack id=%1 cid=%2 conv=%3 at=%4")
                .arg(e.id, e.clientMsgId, e.conversationId, opt(e.createdAt));
        }
        QString operator()(const ws::CallSignal &e) const {
            return QStringLiteral("call ") + e.type;
        }
    };
    return std::visit(Describe{}, event);
}

QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

}  // namespace

class TestWsEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logged");  // the one log line of an ignored frame

        // new_message: the list reads sender_id first, notifications from_user first.
        QTest::newRow("message, both sender keys")
            << "new_message"
            << obj("{\"id\":\"m1\",\"sender_id\":\"u1\",\"from_user\":\"u2\",\"receiver_id\":"
                   "\"u3\", "
                   "\"to_user\":\"u4\",\"chat_type\":1,\"kind\":\"text\",\"content\":\"hi\", "
                   "\"created_at\":1700000000}")
            << "new id=m1 chat=1 group= sender=u1 from=u2 to=u3 listTime=1700000000000 "
               "listKind=text kind=text at=1700000000 name= all=0 mentions="
            << "";
        QTest::newRow("message, from_user only")
            << "new_message" << obj("{\"id\":7,\"from_user\":\"u2\",\"to_user\":\"u4\"}")
            << "new id=7 chat=1 group= sender=u2 from=u2 to=u4 listTime=- listKind=text "
               "kind=text at=0 name= all=0 mentions="
            << "";
        QTest::newRow("message, null sender_id falls to from_user; empty from_user to sender_id")
            << "new_message" << obj("{\"id\":\"m\",\"sender_id\":null,\"from_user\":\"u2\"}")
            << "new id=m chat=1 group= sender=u2 from=u2 to= listTime=- listKind=text kind=text "
               "at=0 name= all=0 mentions="
            << "";
        QTest::newRow("message, sender_id only")
            << "new_message" << obj("{\"id\":\"m\",\"sender_id\":\"u1\",\"from_user\":\"\"}")
            << "new id=m chat=1 group= sender=u1 from=u1 to= listTime=- listKind=text kind=text "
               "at=0 name= all=0 mentions="
            << "";
        QTest::newRow("group message in ms, msg_type for the list only, mentions")
            << "new_message"
            << obj("{\"id\":\"g1\",\"from_user\":\"u1\",\"chat_type\":\"2\",\"group_id\":5, "
                   "\"msg_type\":\"image\",\"created_at\":1700000000123,\"sender_name\":\"林\", "
                   "\"mention_all\":true,\"mentions\":[\"u9\",3]}")
            << "new id=g1 chat=2 group=5 sender=u1 from=u1 to= listTime=1700000000123 "
               "listKind=image kind=text at=1700000000123 name=林 all=1 mentions=u9,3"
            << "";
        QTest::newRow("message, unreadable chat type and fractional time")
            << "new_message" << obj("{\"id\":\"x\",\"chat_type\":\"abc\",\"created_at\":1.5}")
            << "new id=x chat=1 group= sender= from= to= listTime=- listKind=text kind=text "
               "at=1 name= all=0 mentions="
            << "";
        QTest::newRow("message, mention_all 1 is not true; absurd seconds saturate")
            << "new_message"
            << obj("{\"id\":\"x\",\"mention_all\":1,\"created_at\":-100000000000000000}")
            << "new id=x chat=1 group= sender= from= to= listTime=0 "
               "listKind=text kind=text at=0 name= all=0 mentions="
            << "";

        QTest::newRow("read, trimmed ids, empty dropped, reader")
            << "message_read"
            << obj("{\"message_ids\":[\" m1 \",2,\"\"],\"chat_type\":2,\"reader_id\":\" u5 \"}")
            << "read ids=m1,2 chat=2 reader=u5"
            << "";
        QTest::newRow("read, blank reader is the peer")
            << "message_read" << obj("{\"message_ids\":[\"m1\"],\"reader_id\":\" \"}")
            << "read ids=m1 chat=1 reader=-"
            << "";
        QTest::newRow("read without a list")
            << "message_read" << obj("{\"message_ids\":\"m1\"}") << "ignored"
            << "[ws] ignored message_read frame: \"message_ids\" is not a list";

        QTest::newRow("conv read")
            << "conv_read" << obj("{\"peer_ids\":[\"u1\",2],\"group_ids\":\"g\"}")
            << "convRead peers=u1,2 groups="
            << "";

        QTest::newRow("recalled") << "message_recalled" << obj("{\"id\":\" 9 \"}")
                                  << "gone recalled id=9"
                                  << "";
        QTest::newRow("both deleted")
            << "message_both_deleted" << obj("{\"id\":\"q\"}") << "gone both id=q"
            << "";
        QTest::newRow("admin deleted")
            << "message_admin_deleted" << obj("{\"id\":3}") << "gone admin id=3"
            << "";
        QTest::newRow("recall without id")
            << "message_recalled" << obj("{\"message_id\":\"9\"}") << "ignored"
            << "[ws] ignored message_recalled frame: no message id";

        QTest::newRow("group updated: only text changes count")
            << "group_updated"
            << obj("{\"group_id\":\"g1\",\"changes\":{\"name\":\"新名\",\"avatar_url\":5, "
                   "\"members_removed\":[\"u1\"]}}")
            << "groupUpdated g1 name=新名 avatar=- removed=u1"
            << "";
        QTest::newRow("group updated without group")
            << "group_updated" << obj("{\"changes\":{\"name\":\"x\"}}") << "ignored"
            << "[ws] ignored group_updated frame: no group id";
        QTest::newRow("dissolved") << "group_dissolved" << obj("{\"group_id\":4}") << "dissolved 4"
                                   << "";
        QTest::newRow("dissolved without group")
            << "group_dissolved" << QJsonObject() << "ignored"
            << "[ws] ignored group_dissolved frame: no group id";

        QTest::newRow("friend request") << "friend_request" << QJsonObject() << "friends request"
                                        << "";
        QTest::newRow("friend accepted") << "friend_accepted" << QJsonObject() << "friends accepted"
                                         << "";
        QTest::newRow("moment") << "new_moment" << obj("{\"id\":1}") << "moment"
                                << "";
        QTest::newRow("moment liked, numeric ids")
            << "moment_liked" << obj("{\"moment_id\":7,\"user_id\":3,\"nickname\":\"乙\"}")
            << "liked 7 by=3 name=乙"
            << "";
        QTest::newRow("moment liked without moment")
            << "moment_liked" << obj("{\"moment_id\":\" \",\"user_id\":3}") << "ignored"
            << "[ws] ignored moment_liked frame: no moment id";
        QTest::newRow("moment commented")
            << "moment_commented"
            << obj("{\"moment_id\":\"7\",\"comment_id\":12,\"user_id\":\"3\","
                   "\"nickname\":\"乙\",\"content\":\"好看\"}")
            << "commented 7 id=12 by=3 name=乙 text=好看"
            << "";
        QTest::newRow("moment commented without moment")
            << "moment_commented" << obj("{\"comment_id\":12}") << "ignored"
            << "[ws] ignored moment_commented frame: no moment id";

        QTest::newRow("presence")
            << "presence"
            << obj("{\"user_id\":\" u2 \",\"online\":true,\"last_seen\":1700000000000}")
            << "presence u2 online=1 seen=1700000000000"
            << "";
        QTest::newRow("presence, online 1 is not true, absurd last seen dropped")
            << "presence" << obj("{\"user_id\":\"u2\",\"online\":1,\"last_seen\":1e300}")
            << "presence u2 online=0 seen=-"
            << "";
        QTest::newRow("presence without user")
            << "presence" << obj("{\"online\":true}") << "ignored"
            << "[ws] ignored presence frame: no user id";

        QTest::newRow("typing") << "typing" << obj("{\"from\":\" u2\"}") << "typing u2"
                                << "";
        QTest::newRow("typing without sender") << "typing" << obj("{\"to\":\"u1\"}") << "ignored"
                                               << "[ws] ignored typing frame: no sender";

        QTest::newRow("ack") << "message_ack"
                             << obj("{\"id\":\"5\",\"client_msg_id\":\"c\",\"conversation_id\":"
                                    "\"p2p:1:2\", \"created_at\":1700000000000}")
                             << "ack id=5 cid=c conv=p2p:1:2 at=1700000000000"
                             << "";

        QTest::newRow("call signal")
            << "call_offer" << obj("{\"from\":\"u2\"}") << "call call_offer"
            << "";
        QTest::newRow("unknown type") << "pong" << QJsonObject() << "ignored"
                                      << "";
    }
    void decodes() {
        QFETCH(QString, type);
        QFETCH(QJsonObject, data);
        QFETCH(QString, expected);
        QFETCH(QString, logged);
        if (!logged.isEmpty()) {
            QTest::ignoreMessage(QtInfoMsg, qPrintable(logged));
        }
        QCOMPARE(describe(ws::decode(type, data)), expected);
    }

    // The hub emits exactly the decoded event, to receivers in connection order.
    void hubEmitsTypedEvents() {
        WsEvents &events = WsEvents::instance();
        QStringList order;
        QObject first;
        QObject second;
        connect(&events, &WsEvents::newMessage, &first,
                [&](const ws::NewMessage &e) { order << QStringLiteral("1:") + e.message.id; });
        connect(&events, &WsEvents::newMessage, &second,
                [&](const ws::NewMessage &e) { order << QStringLiteral("2:") + e.message.id; });
        QSignalSpy gone(&events, &WsEvents::messageGone);
        QSignalSpy typing(&events, &WsEvents::typing);

        events.deliver(QStringLiteral("new_message"), obj("{\"id\":\"a\"}"));
        events.deliver(QStringLiteral("message_recalled"), obj("{\"id\":\"a\"}"));
        QTest::ignoreMessage(QtInfoMsg, "[ws] ignored typing frame: no sender");
        events.deliver(QStringLiteral("typing"), QJsonObject());
        QCOMPARE(order, (QStringList{"1:a", "2:a"}));
        QCOMPARE(gone.size(), 1);
        QCOMPARE(typing.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWsEvent)
#include "test_ws_event.moc"

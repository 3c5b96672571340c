// The record views over the server's objects: each getter's key and fallback,
// ids as numbers or texts, missing and null keys, numbers out of range.

#include "models/card_record.h"
#include "models/comment_record.h"
#include "models/favorite_record.h"
#include "models/friend_request_record.h"
#include "models/group_record.h"
#include "models/media_meta.h"
#include "models/member_record.h"
#include "models/moment_record.h"
#include "models/quote_record.h"
#include "models/sign_in_record.h"
#include "models/user_record.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

const QString kAbsent = QStringLiteral("<absent>");

QString show(const std::optional<QString> &s) {
    return s ? *s : kAbsent;
}
QString show(const std::optional<qint64> &n) {
    return n ? QString::number(*n) : kAbsent;
}
QString show(const std::optional<int> &n) {
    return n ? QString::number(*n) : kAbsent;
}
QString show(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QJsonObject object(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

// Every getter as text, so that one table column names the getter it checks.
QMap<QString, QString> fields(const UserRecord &u) {
    return {
        {"id", u.id()},
        {"xid", u.xid()},
        {"nickname", u.nickname()},
        {"remark", u.remark()},
        {"avatarUrl", u.avatarUrl()},
        {"signature", u.signature()},
        {"phone", u.phone()},
        {"region", u.region()},
        {"momentsCover", u.momentsCover()},
        {"friendGroupId", u.friendGroupId()},
        {"displayName", u.displayName()},
        {"online", show(u.online())},
        {"isFriend", show(u.isFriend())},
        {"lastSeenMs", show(u.lastSeenMs())},
        {"gender", QString::number(u.gender())},
        {"idIfSent", show(u.idIfSent())},
        {"xidIfSent", show(u.xidIfSent())},
        {"nicknameIfSent", show(u.nicknameIfSent())},
        {"avatarUrlIfSent", show(u.avatarUrlIfSent())},
        {"signatureIfSent", show(u.signatureIfSent())},
        {"hasSignature", show(u.hasSignature())},
        {"hasXidChangedAt", show(u.hasXidChangedAt())},
        {"xidChangedAtIfSent", show(u.xidChangedAtIfSent())},
        {"xidChangedAtMs", show(u.xidChangedAtMs())},
    };
}

QString roleName(MemberRecord::Role r) {
    switch (r) {
        case MemberRecord::owner:
            return QStringLiteral("owner");
        case MemberRecord::admin:
            return QStringLiteral("admin");
        case MemberRecord::member:
            break;
    }
    return QStringLiteral("member");
}

QMap<QString, QString> fields(const MemberRecord &m) {
    return {
        {"id", m.id()},   {"nickname", m.nickname()},   {"avatarUrl", m.avatarUrl()},
        {"xid", m.xid()}, {"role", roleName(m.role())}, {"joinedAtMs", show(m.joinedAtMs())},
    };
}

QMap<QString, QString> fields(const GroupRecord &g) {
    const auto role = g.myRole();
    return {
        {"id", g.id()},
        {"name", g.name()},
        {"avatarUrl", g.avatarUrl()},
        {"announcement", g.announcement()},
        {"ownerId", g.ownerId()},
        {"muteAll", show(g.muteAll())},
        {"createdAtMs", show(g.createdAtMs())},
        {"memberCount", show(g.memberCount())},
        {"myRole", role ? roleName(*role) : kAbsent},
    };
}

QMap<QString, QString> fields(const FriendRequestRecord &r) {
    return {
        {"id", r.id()},
        {"fromUserId", r.fromUserId()},
        {"nickname", r.nickname()},
        {"avatarUrl", r.avatarUrl()},
        {"xid", r.xid()},
        {"message", r.message()},
        {"status", QString::number(int(r.status()))},
        {"createdAtMs", show(r.createdAtMs())},
        {"updatedAtMs", show(r.updatedAtMs())},
    };
}

QMap<QString, QString> fields(const CommentRecord &c) {
    return {
        {"id", c.id()},
        {"momentId", c.momentId()},
        {"authorId", c.authorId()},
        {"nickname", c.nickname()},
        {"avatarUrl", c.avatarUrl()},
        {"content", c.content()},
        {"createdAtMs", show(c.createdAtMs())},
        {"canDelete", show(c.canDelete())},
    };
}

QMap<QString, QString> fields(const MomentRecord &m) {
    QStringList media;
    for (const MomentRecord::Media &e : m.media()) {
        media << e.type + QLatin1Char(' ') + e.url;
    }
    QStringList likes;
    for (const MomentRecord::Like &l : m.likes()) {
        likes << l.userId + QLatin1Char(' ') + l.nickname;
    }
    QStringList comments;
    for (const CommentRecord &c : m.comments()) {
        comments << c.id();
    }
    return {
        {"id", m.id()},
        {"authorId", m.authorId()},
        {"nickname", m.nickname()},
        {"avatarUrl", m.avatarUrl()},
        {"content", m.content()},
        {"friendsOnly", show(m.friendsOnly())},
        {"createdAtMs", show(m.createdAtMs())},
        {"canDelete", show(m.canDelete())},
        {"liked", show(m.liked())},
        {"media", media.join(QStringLiteral(", "))},
        {"likes", likes.join(QStringLiteral(", "))},
        {"comments", comments.join(QStringLiteral(", "))},
        {"likeCount", QString::number(m.likeCount())},
        {"commentCount", QString::number(m.commentCount())},
    };
}

QMap<QString, QString> fields(const FavoriteRecord &f) {
    return {
        {"id", f.id()},
        {"kind", f.kind()},
        {"content", f.content()},
        {"mediaUrl", f.mediaUrl()},
        {"filename", show(f.filename())},
        {"source", f.source()},
        {"fromUserName", show(f.fromUserName())},
        {"createdAtMs", show(f.createdAtMs())},
    };
}

QMap<QString, QString> fields(const CardRecord &c) {
    return {
        {"userId", c.userId()},
        {"nickname", c.nickname()},
        {"xid", c.xid()},
        {"avatarUrl", c.avatarUrl()},
    };
}

QMap<QString, QString> fields(const QuoteRecord &q) {
    return {
        {"id", q.id()},
        {"kind", q.kind()},
        {"content", q.content()},
        {"fromUser", q.fromUser()},
        {"senderName", q.senderName()},
    };
}

QMap<QString, QString> fields(const MediaMeta &m) {
    return {
        {"name", m.name()},
        {"size", show(m.size())},
        {"width", show(m.width())},
        {"height", show(m.height())},
        {"durationSeconds", QString::number(m.durationSeconds())},
    };
}

QMap<QString, QString> fields(const SignInRecord &r) {
    return {
        {"token", r.token()},
        {"userId", r.user().id()},
        {"isNew", show(r.isNew())},
    };
}

void columns() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
}

void row(const char *name, const QByteArray &payload, const char *field, const QString &expected) {
    QTest::newRow(name) << payload << QString::fromLatin1(field) << expected;
}

template <typename Record>
void check() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const QJsonObject o = object(payload);
    const Record record(o);
    const QMap<QString, QString> all = fields(record);
    QVERIFY2(all.contains(field), qPrintable(field));
    QCOMPARE(all.value(field), expected);
    QCOMPARE(record.json(), o);  // the object comes back as it went in
}

const QString kMs2023 = QStringLiteral("1700000000000");

}  // namespace

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void user_data() {
        columns();
        row("id as number", R"({"id":7})", "id", "7");
        row("id as text", R"({"id":"7"})", "id", "7");
        row("id beyond 2^53 as text", R"({"id":"123456789012345678"})", "id", "123456789012345678");
        row("id missing", "{}", "id", "");
        row("id null is not sent", R"({"id":null})", "idIfSent", kAbsent);
        row("empty nickname is sent", R"({"nickname":""})", "nicknameIfSent", "");
        row("null nickname is not sent", R"({"nickname":null})", "nicknameIfSent", kAbsent);
        row("null nickname reads empty", R"({"nickname":null})", "nickname", "");
        row("null avatar", R"({"avatar_url":null})", "avatarUrlIfSent", kAbsent);
        row("avatar", R"({"avatar_url":"/uploads/a.png"})", "avatarUrl", "/uploads/a.png");
        row("xid", R"({"xid":"tovi_01"})", "xid", "tovi_01");
        row("display name: remark", R"({"remark":"老王","nickname":"王"})", "displayName", "老王");
        row("display name: empty remark", R"({"remark":"","nickname":"王"})", "displayName", "王");
        row("display name: null remark", R"({"remark":null,"nickname":"王"})", "displayName", "王");
        row("display name: number remark", R"({"remark":5,"nickname":"王"})", "displayName", "5");
        row("display name: nothing", "{}", "displayName", "");
        // Invisible controls in a name would reorder the text drawn after it.
        row("nickname with a bidi override", R"({"nickname":"Eve\u202Egnp.exe"})", "nickname",
            "Evegnp.exe");
        row("display name: invisible remark", R"({"remark":"\u202E\u200B","nickname":"王"})",
            "displayName", "王");
        row("last seen far negative", R"({"last_seen":-1e17})", "lastSeenMs", "0");
        row("phone", R"({"phone":"13800000000"})", "phone", "13800000000");
        row("friend group", R"({"group_id":3})", "friendGroupId", "3");
        row("online true", R"({"online":true})", "online", "true");
        row("online as text", R"({"online":"true"})", "online", "false");
        row("online as 1", R"({"online":1})", "online", "false");
        row("is friend", R"({"is_friend":true})", "isFriend", "true");
        row("last seen", R"({"last_seen":1700000000000})", "lastSeenMs", kMs2023);
        row("last seen fraction", R"({"last_seen":1700000000000.9})", "lastSeenMs", kMs2023);
        row("last seen as text", R"({"last_seen":"1700000000000"})", "lastSeenMs", kAbsent);
        row("last seen out of range", R"({"last_seen":1e300})", "lastSeenMs", kAbsent);
        row("last seen missing", "{}", "lastSeenMs", kAbsent);
        row("gender as text", R"({"gender":"2"})", "gender", "2");
        row("gender unreadable", R"({"gender":"男"})", "gender", "0");
        row("signature null: present", R"({"signature":null})", "hasSignature", "true");
        row("signature null: cleared", R"({"signature":null})", "signatureIfSent", kAbsent);
        row("signature missing", "{}", "hasSignature", "false");
        row("signature", R"({"signature":"你好"})", "signature", "你好");
        row("xid change time", R"({"xid_changed_at":"2023-11-14T22:13:20.000Z"})", "xidChangedAtMs",
            kMs2023);
        row("xid change time unreadable", R"({"xid_changed_at":"gestern"})", "xidChangedAtMs",
            kAbsent);
        row("xid change time unreadable is sent", R"({"xid_changed_at":"gestern"})",
            "xidChangedAtIfSent", "gestern");
        row("xid change time null: present", R"({"xid_changed_at":null})", "hasXidChangedAt",
            "true");
        row("xid change time null: not sent", R"({"xid_changed_at":null})", "xidChangedAtIfSent",
            kAbsent);
        row("xid change time missing", "{}", "hasXidChangedAt", "false");
    }
    void user() { check<UserRecord>(); }

    void member_data() {
        columns();
        row("id as number", R"({"id":7,"user_id":7})", "id", "7");
        row("nickname", R"({"nickname":"甲"})", "nickname", "甲");
        row("nickname with isolates", R"({"nickname":"\u2067甲\u2069"})", "nickname", "甲");
        row("owner", R"({"role":2})", "role", "owner");
        row("admin as text", R"({"role":"1"})", "role", "admin");
        row("role missing", "{}", "role", "member");
        row("role null", R"({"role":null})", "role", "member");
        row("role unreadable", R"({"role":"admin"})", "role", "member");
        row("role unknown number", R"({"role":5})", "role", "member");
        row("joined in seconds", R"({"joined_at":1700000000})", "joinedAtMs", kMs2023);
        row("joined in ms", R"({"joined_at":1700000000000})", "joinedAtMs", kMs2023);
    }
    void member() { check<MemberRecord>(); }

    void roleIn_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("role");
        QTest::newRow("number id") << "7" << int(MemberRecord::owner);
        QTest::newRow("text id") << "8" << int(MemberRecord::admin);
        QTest::newRow("absent") << "9" << int(MemberRecord::member);
        QTest::newRow("empty id never matches") << "" << int(MemberRecord::member);
    }
    void roleIn() {
        QFETCH(QString, userId);
        const QList<QJsonObject> members{object(R"({"id":7,"role":"2"})"),
                                         object(R"({"id":"8","role":1})"), object(R"({"role":2})")};
        QTEST(int(MemberRecord::roleIn(members, userId)), "role");
    }

    void group_data() {
        columns();
        row("id", R"({"id":12})", "id", "12");
        row("name", R"({"name":"周末"})", "name", "周末");
        row("name with an override", R"({"name":"\u202E周末"})", "name", "周末");
        row("owner", R"({"owner_id":3})", "ownerId", "3");
        row("mute all", R"({"mute_all":true})", "muteAll", "true");
        row("mute all as 1", R"({"mute_all":1})", "muteAll", "true");
        row("mute all as text", R"({"mute_all":"1"})", "muteAll", "false");
        row("created in ms", R"({"created_at":1700000000000})", "createdAtMs", kMs2023);
        row("member count", R"({"member_count":3})", "memberCount", "3");
        row("member count as text", R"({"member_count":"3"})", "memberCount", "3");
        row("member count zero", R"({"member_count":0})", "memberCount", "0");
        row("member count negative", R"({"member_count":-1})", "memberCount", kAbsent);
        row("member count too large", R"({"member_count":3e10})", "memberCount", kAbsent);
        row("member count unreadable", R"({"member_count":"many"})", "memberCount", kAbsent);
        row("member count missing", "{}", "memberCount", kAbsent);
        row("my role owner", R"({"my_role":2})", "myRole", "owner");
        row("my role as text", R"({"my_role":"1"})", "myRole", "admin");
        row("not a member", R"({"my_role":-1})", "myRole", kAbsent);
        row("my role missing", "{}", "myRole", kAbsent);
    }
    void group() { check<GroupRecord>(); }

    void groupFromReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("id");
        QTest::newRow("wrapped") << QByteArray(R"({"group":{"id":1},"id":9})") << "1";
        QTest::newRow("bare") << QByteArray(R"({"id":2})") << "2";
        QTest::newRow("group not an object") << QByteArray(R"({"group":"x","id":3})") << "3";
    }
    void groupFromReply() {
        QFETCH(QByteArray, reply);
        QTEST(GroupRecord::fromReply(object(reply)).id(), "id");
    }

    void friendRequest_data() {
        columns();
        row("request id", R"({"id":4,"user_id":"7"})", "id", "4");
        row("asker from user_id", R"({"user_id":"7","from_user":"8"})", "fromUserId", "7");
        row("asker from from_user", R"({"from_user":8})", "fromUserId", "8");
        row("empty user_id falls back", R"({"user_id":"","from_user":"8"})", "fromUserId", "8");
        row("message", R"({"message":"我是张三"})", "message", "我是张三");
        row("accepted", R"({"status":1})", "status", "1");
        row("rejected as text", R"({"status":"2"})", "status", "2");
        row("pending", R"({"status":0})", "status", "0");
        row("status missing", "{}", "status", "0");
        row("status unreadable", R"({"status":"done"})", "status", "0");
        row("created in seconds", R"({"created_at":1700000000})", "createdAtMs", kMs2023);
        row("created as ISO", R"({"created_at":"2023-11-14T22:13:20Z"})", "createdAtMs", kMs2023);
        row("updated missing", "{}", "updatedAtMs", kAbsent);
    }
    void friendRequest() { check<FriendRequestRecord>(); }

    void comment_data() {
        columns();
        const QByteArray nested =
            R"({"id":5,"author":{"id":"3","nickname":"乙","avatar_url":"/a.png"}})";
        row("id", nested, "id", "5");
        row("event's comment id", R"({"comment_id":6,"moment_id":2})", "id", "6");
        row("event's moment id", R"({"comment_id":6,"moment_id":2})", "momentId", "2");
        row("author from user_id", R"({"user_id":"4","author":{"id":"3"}})", "authorId", "4");
        row("author nested", nested, "authorId", "3");
        row("nickname nested", nested, "nickname", "乙");
        row("nickname flat first", R"({"nickname":"丙","author":{"nickname":"乙"}})", "nickname",
            "丙");
        row("avatar nested", nested, "avatarUrl", "/a.png");
        row("author not an object", R"({"author":"x"})", "nickname", "");
        row("created as ISO", R"({"created_at":"2023-11-14T22:13:20Z"})", "createdAtMs", kMs2023);
        row("can delete", R"({"can_delete":true})", "canDelete", "true");
        row("can delete as text", R"({"can_delete":"true"})", "canDelete", "false");
    }
    void comment() { check<CommentRecord>(); }

    void moment_data() {
        columns();
        row("author flat", R"({"user_id":"7","author":{"id":"8"}})", "authorId", "7");
        row("author nested", R"({"author":{"id":8,"nickname":"甲"}})", "authorId", "8");
        row("nickname nested", R"({"author":{"id":8,"nickname":"甲"}})", "nickname", "甲");
        row("content", R"({"content":"春天"})", "content", "春天");
        row("friends only", R"({"visibility":1})", "friendsOnly", "true");
        row("friends only as text", R"({"visibility":"1"})", "friendsOnly", "true");
        row("public", R"({"visibility":0})", "friendsOnly", "false");
        row("visibility missing", "{}", "friendsOnly", "false");
        row("created ms first",
            R"({"created_at_ms":1700000000000,"created_at":"2000-01-01T00:00:00Z"})", "createdAtMs",
            kMs2023);
        row("created from ISO", R"({"created_at":"2023-11-14T22:13:20Z"})", "createdAtMs", kMs2023);
        row("liked", R"({"liked":true})", "liked", "true");
        row("media",
            R"({"media":[{"type":"image","url":"/1.jpg"},{"media_type":"video","url":"/2.mp4"},{"url":"/3.jpg"},{"type":"image"},"x"]})",
            "media", "image /1.jpg, video /2.mp4, image /3.jpg");
        row("pictures without media", R"({"images":["/1.jpg","",5]})", "media", "image /1.jpg");
        row("media list wins over pictures", R"({"media":[],"images":["/1.jpg"]})", "media", "");
        row("likes", R"({"likes":[{"user_id":1,"nickname":"甲"},{"nickname":"无名"},7]})", "likes",
            "1 甲");
        row("like count sent", R"({"like_count":4,"likes":[]})", "likeCount", "4");
        row("like count from list", R"({"likes":[{"user_id":1},{"user_id":2}]})", "likeCount", "2");
        row("like count negative", R"({"like_count":-3,"likes":[{"user_id":1}]})", "likeCount",
            "1");
        row("comments", R"({"comments":[{"id":1},"x",{"id":2}]})", "comments", "1, 2");
        row("comment count from list", R"({"comments":[{"id":1},{"id":2}]})", "commentCount", "2");
        row("comment count as text", R"({"comment_count":"5"})", "commentCount", "5");
    }
    void moment() { check<MomentRecord>(); }

    void favorite_data() {
        columns();
        row("id", R"({"id":3})", "id", "3");
        row("kind", R"({"item_type":"image"})", "kind", "image");
        row("kind empty", R"({"item_type":""})", "kind", "text");
        row("kind missing", "{}", "kind", "text");
        row("file name", R"({"filename":"a.pdf"})", "filename", "a.pdf");
        row("file name empty", R"({"filename":""})", "filename", kAbsent);
        row("sender", R"({"from_user_name":"甲"})", "fromUserName", "甲");
        row("sender null", R"({"from_user_name":null})", "fromUserName", "");
        row("sender missing", "{}", "fromUserName", kAbsent);
        row("media", R"({"media_url":"/uploads/p.jpg"})", "mediaUrl", "/uploads/p.jpg");
        row("created in ms", R"({"created_at":1700000000000})", "createdAtMs", kMs2023);
    }
    void favorite() { check<FavoriteRecord>(); }

    void card_data() {
        columns();
        row("user id as number", R"({"user_id":8})", "userId", "8");
        row("nickname", R"({"nickname":"甲"})", "nickname", "甲");
        row("null picture", R"({"avatar_url":null})", "avatarUrl", "");
        row("xid missing", "{}", "xid", "");
    }
    void card() { check<CardRecord>(); }

    void cardMadeForSending() {
        const CardRecord c = CardRecord::make("7", "甲", "tovi_7", "/uploads/a.png");
        QCOMPARE(c.json(), object(R"({"user_id":"7","nickname":"甲","xid":"tovi_7",)"
                                  R"("avatar_url":"/uploads/a.png"})"));
    }

    void quote_data() {
        columns();
        row("id as number", R"({"id":9})", "id", "9");
        row("kind", R"({"kind":"image"})", "kind", "image");
        row("kind missing", "{}", "kind", "text");
        row("kind null", R"({"kind":null})", "kind", "text");
        row("kind empty stays empty", R"({"kind":""})", "kind", "");
        row("content", R"({"content":"你好"})", "content", "你好");
        row("sender", R"({"from_user":3,"sender_name":"乙"})", "senderName", "乙");
        row("sender with an override", R"({"sender_name":"\u202E乙"})", "senderName", "乙");
    }
    void quote() { check<QuoteRecord>(); }

    void mediaMeta_data() {
        columns();
        row("picture size", R"({"width":800,"height":600})", "width", "800");
        row("file name with an override", R"({"name":"a\u202Etxt.exe"})", "name", "atxt.exe");
        row("size as text", R"({"width":"800"})", "width", "800");
        row("zero width", R"({"width":0})", "width", kAbsent);
        row("negative height", R"({"height":-5})", "height", kAbsent);
        // A side this large would overflow the bubble's arithmetic.
        row("side beyond belief", R"({"width":1e10})", "width", kAbsent);
        row("side at the bound", R"({"height":16777216})", "height", "16777216");
        row("file size", R"({"size":1024})", "size", "1024");
        row("negative file size", R"({"size":-1})", "size", kAbsent);
        row("duration", R"({"duration":4})", "durationSeconds", "4");
        row("fraction rounds down", R"({"duration":4.9})", "durationSeconds", "4");
        row("duration as text", R"({"duration":" 7.5 "})", "durationSeconds", "7");
        row("duration negative", R"({"duration":-3})", "durationSeconds", "0");
        row("duration huge", R"({"duration":1e300})", "durationSeconds", "1000000");
        row("duration not a number", R"({"duration":"long"})", "durationSeconds", "0");
        row("duration missing", "{}", "durationSeconds", "0");
    }
    void mediaMeta() { check<MediaMeta>(); }

    void signIn_data() {
        columns();
        row("token", R"({"token":"t1"})", "token", "t1");
        row("token missing", "{}", "token", "");
        row("user", R"({"user":{"id":7}})", "userId", "7");
        row("user not an object", R"({"user":"7"})", "userId", "");
        row("new", R"({"is_new":true})", "isNew", "true");
        row("new as text", R"({"is_new":"true"})", "isNew", "false");
        row("new as 1", R"({"is_new":1})", "isNew", "false");
    }
    void signIn() { check<SignInRecord>(); }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"

#include "demo_seeder.h"

#include "chat_directory.h"
#include "conversation_routes.h"
#include "demo_art.h"
#include "friend_routes.h"
#include "group_routes.h"
#include "message_codec.h"
#include "message_routes.h"
#include "moment_routes.h"
#include "server_context.h"
#include "user_records.h"

#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

struct DemoUser {
    const char *phone;
    const char *nickname;
    const char *xid;
    const char *signature;
    const char *region;
    int gender;
};

// 13800138000 is the account to sign in with (README, "Demo sign-in").
const DemoUser kUsers[] = {
    {"13800138000", "林小溪", "linxiaoxi", "慢慢来，比较快。", "杭州", 2},
    {"13800138001", "陈墨", "chenmo_art", "画画的人", "北京", 1},
    {"13800138002", "王雨桐", "yutong_w", "今天也要开心鸭 🦆", "上海", 2},
    {"13800138003", "张子轩", "zixuan_zhang", "跑步 | 摄影 | 咖啡", "深圳", 1},
    {"13800138004", "李思雨", "siyu_li", "", "成都", 2},
    {"13800138005", "赵一鸣", "yiming_zhao", "产品经理，热爱设计", "广州", 1},
    {"13800138006", "周若兰", "ruolan_zhou", "读书使人明理", "南京", 2},
    {"13800138007", "吴浩然", "haoran_wu", "Keep coding", "武汉", 1},
    {"13800138008", "孙悦", "sunyue_sy", "想认识更多朋友", "西安", 2},
};

const char *kLines[] = {
    "早上好！今天天气不错 ☀️",
    "周末有空一起去爬山吗？⛰️",
    "我刚看完那本书，推荐给你 📚",
    "哈哈哈哈笑死我了 😂",
    "这个链接你看看：https://example.com/article/42",
    "晚上吃火锅怎么样？🍲",
    "收到，我稍后回复你",
    "会议改到下午三点了，别忘了 ⏰",
    "照片拍得真好看 👍",
    "明天见～",
    "路上堵车，可能会晚到十分钟 🚗",
    "生日快乐！🎂🎉",
    "文档我已经更新了，麻烦看一下",
    "好的没问题 👌",
    "你那边下雨了吗？🌧️",
    "最近在学做饭，第一次做红烧肉 😋",
    "这个周末有个展览，一起去吗？ https://example.org/expo",
    "辛苦啦，早点休息 🌙",
    "刚跑完五公里，累但是开心 🏃",
    "谢谢你的帮忙！❤️",
};

QString storeFile(ServerContext &ctx, qint64 owner, const QString &kind, const QString &ext,
                  const QByteArray &bytes, const QString &name) {
    QByteArray rnd(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i)
        rnd[i] = char(QRandomGenerator::system()->bounded(256));
    const QString month = QStringLiteral("202601");
    const QString rel = kind + QLatin1Char('/') + month + QLatin1Char('/') +
                        QString::fromLatin1(rnd.toHex()) + QLatin1Char('.') + ext;
    QDir().mkpath(ctx.uploadsDir + QLatin1Char('/') + kind + QLatin1Char('/') + month);
    QSaveFile f(ctx.uploadsDir + QLatin1Char('/') + rel);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        f.commit();
    }
    QString path = QStringLiteral("/uploads/") + rel;
    ctx.store
        .prepare(
            "INSERT INTO uploads(path, user_id, kind, original_name, size, created_at) "
            "VALUES(?,?,?,?,?,?)")
        .bind({path, owner, kind, name, qint64(bytes.size()), ctx.now()})
        .exec();
    return path;
}

}  // namespace

QString DemoSeeder::seedIfEmpty(ServerContext &ctx) {
    if (ctx.store.scalar("SELECT COUNT(*) FROM users", {}) > 0)
        return {};
    QRandomGenerator rng(20240601);
    // Walk the clock from a week ago so every record gets a plausible time.
    ctx.clock.setOffset(-108LL * 3600 * 1000);
    QList<qint64> ids;
    for (const DemoUser &u : kUsers) {
        ctx.store
            .prepare(
                "INSERT INTO users(phone, xid, nickname, signature, region, gender, created_at) "
                "VALUES(?,?,?,?,?,?,?)")
            .bind({QString::fromLatin1(u.phone), QString::fromLatin1(u.xid),
                   QString::fromUtf8(u.nickname), QString::fromUtf8(u.signature),
                   QString::fromUtf8(u.region), u.gender, ctx.now()})
            .exec();
        const qint64 id = ctx.store.lastInsertId();
        ids.append(id);
        UserRecords::defaultFriendGroup(ctx, id);
        const QString avatar =
            storeFile(ctx, id, QStringLiteral("avatar"), QStringLiteral("png"),
                      DemoArt::avatarPng(quint32(id) * 2654435761u), QStringLiteral("avatar.png"));
        const QString cover =
            storeFile(ctx, id, QStringLiteral("image"), QStringLiteral("png"),
                      DemoArt::scenePng(quint32(id) + 7, 800, 480), QStringLiteral("cover.png"));
        ctx.store.prepare("UPDATE users SET avatar_url = ?, moments_cover = ? WHERE id = ?")
            .bind({avatar, cover, id})
            .exec();
    }
    const qint64 me = ids[0];
    const qint64 pending = ids[8];

    // Friendships: the demo account knows everyone but the last, who asks to be a friend.
    for (int i = 1; i < 8; ++i)
        FriendRoutes::befriend(ctx, me, ids[i]);
    FriendRoutes::befriend(ctx, ids[1], ids[2]);
    FriendRoutes::befriend(ctx, ids[1], ids[5]);
    FriendRoutes::befriend(ctx, ids[3], ids[4]);
    FriendRoutes::befriend(ctx, ids[5], ids[6]);
    ctx.store.prepare("UPDATE friendships SET remark = ? WHERE user_id = ? AND friend_id = ?")
        .bind({QStringLiteral("墨墨（大学同学）"), me, ids[1]})
        .exec();
    ctx.store.prepare("INSERT INTO friend_groups(user_id, name, created_at) VALUES(?,?,?)")
        .bind({me, QStringLiteral("同事"), ctx.now()})
        .exec();
    const qint64 colleagues = ctx.store.lastInsertId();
    ctx.store
        .prepare("UPDATE friendships SET group_id = ? WHERE user_id = ? AND friend_id IN (?, ?)")
        .bind({colleagues, me, ids[5], ids[7]})
        .exec();
    ctx.store
        .prepare(
            "INSERT INTO friend_requests(from_user, to_user, message, status, created_at, "
            "updated_at) "
            "VALUES(?,?,?,0,?,?)")
        .bind(
            {pending, me, QStringLiteral("你好，我是孙悦，在徒步群里见过你"), ctx.now(), ctx.now()})
        .exec();

    // Two groups, each with an owner, an administrator and members.
    const qint64 hike = GroupRoutes::create(ctx, me, QStringLiteral("周末徒步群"),
                                            {ids[1], ids[2], ids[3], ids[4]}, false);
    ctx.store.prepare("UPDATE group_members SET role = 1 WHERE group_id = ? AND user_id = ?")
        .bind({hike, ids[1]})
        .exec();
    ctx.store.prepare("UPDATE groups SET announcement = ?, avatar_url = ? WHERE id = ?")
        .bind(
            {QStringLiteral("本周六早上 8 点西湖断桥集合，记得带水和防晒 🧴"),
             storeFile(ctx, me, QStringLiteral("image"), QStringLiteral("png"),
                       DemoArt::scenePng(99, 200, 200), QStringLiteral("group.png")),
             hike})
        .exec();
    const qint64 design = GroupRoutes::create(ctx, ids[5], QStringLiteral("产品设计讨论组"),
                                              {me, ids[6], ids[7], ids[1]}, false);
    ctx.store.prepare("UPDATE group_members SET role = 1 WHERE group_id = ? AND user_id = ?")
        .bind({design, me})
        .exec();

    // Media shared in the chats.
    QStringList pictures;
    for (int i = 0; i < 6; ++i)
        pictures.append(storeFile(ctx, me, QStringLiteral("image"), QStringLiteral("png"),
                                  DemoArt::scenePng(quint32(1000 + i)),
                                  QStringLiteral("photo.png")));
    const QString voice = storeFile(ctx, me, QStringLiteral("voice"), QStringLiteral("wav"),
                                    DemoArt::voiceWav(3, 440), QStringLiteral("voice.wav"));
    const QByteArray doc =
        QStringLiteral("周末徒步路线\n\n1. 断桥集合\n2. 宝石山\n3. 北高峰\n").toUtf8();
    const QString file = storeFile(ctx, me, QStringLiteral("file"), QStringLiteral("txt"), doc,
                                   QStringLiteral("路线.txt"));

    auto say = [&](qint64 from, const QJsonObject &target, const QJsonObject &msg) {
        QJsonObject body = target;
        for (auto it = msg.begin(); it != msg.end(); ++it)
            body.insert(it.key(), it.value());
        MessageRoutes::post(ctx, from, body, false);
        ctx.clock.advance(30'000 + qint64(rng.bounded(15 * 60'000)));
    };
    auto text = [&](int i) {
        return QJsonObject{{"msg_type", "text"}, {"content", QString::fromUtf8(kLines[i % 20])}};
    };
    auto p2p = [](qint64 to) {
        return QJsonObject{{"chat_type", 1}, {"receiver_id", QString::number(to)}};
    };
    auto grp = [](qint64 g) {
        return QJsonObject{{"chat_type", 2}, {"group_id", QString::number(g)}};
    };

    int line = 0;
    for (int round = 0; round < 30; ++round) {
        for (int f = 1; f < 8; ++f) {
            const qint64 friendId = ids[f];
            if (rng.bounded(3) == 0)
                continue;
            say(friendId, p2p(me), text(line++));
            say(me, p2p(friendId), text(line++));
            switch (rng.bounded(12)) {
                case 0:
                    say(friendId, p2p(me),
                        QJsonObject{
                            {"msg_type", "image"},
                            {"media_url", pictures[int(rng.bounded(6))]},
                            {"media_meta", QJsonObject{{"name", "photo.png"}, {"size", 40000}}}});
                    break;
                case 1:
                    say(me, p2p(friendId),
                        QJsonObject{{"msg_type", "voice"},
                                    {"media_url", voice},
                                    {"media_meta", QJsonObject{{"duration", 3}}}});
                    break;
                case 2:
                    say(friendId, p2p(me),
                        QJsonObject{{"msg_type", "file"},
                                    {"content", "路线.txt"},
                                    {"media_url", file},
                                    {"media_meta",
                                     QJsonObject{{"name", "路线.txt"}, {"size", doc.size()}}}});
                    break;
                case 3: {
                    const qint64 carded = ids[1 + int(rng.bounded(7))];
                    say(me, p2p(friendId),
                        QJsonObject{
                            {"msg_type", "card"},
                            {"content", UserRecords::nickname(ctx, carded)},
                            {"media_meta",
                             QJsonObject{{"user_id", QString::number(carded)},
                                         {"nickname", UserRecords::nickname(ctx, carded)},
                                         {"xid", UserRecords::brief(ctx, carded).value("xid")},
                                         {"avatar_url", UserRecords::avatar(ctx, carded)}}}});
                    break;
                }
                case 4:
                    say(friendId, p2p(me),
                        QJsonObject{{"msg_type", "system"}, {"content", "[语音通话] 时长 01:05"}});
                    break;
                default:
                    break;
            }
        }
        const qint64 hiker = ids[1 + int(rng.bounded(4))];
        say(hiker, grp(hike), text(line++));
        say(me, grp(hike), text(line++));
        if (round % 5 == 0)
            say(ids[1], grp(hike),
                QJsonObject{{"msg_type", "image"}, {"media_url", pictures[round % 6]}});
        if (round % 7 == 0)
            say(ids[2], grp(hike),
                QJsonObject{{"msg_type", "text"},
                            {"content", "@林小溪 路线发一下吧"},
                            {"mentions", QJsonArray{QString::number(me)}}});
        const qint64 designer = QList<qint64>{ids[5], ids[6], ids[7], me}.at(int(rng.bounded(4)));
        say(designer, grp(design), text(line++));
        if (round == 10)
            say(ids[5], grp(design),
                QJsonObject{{"msg_type", "text"},
                            {"content", "@所有人 下午两点评审新版首页"},
                            {"mentions", QJsonArray{"all"}}});
    }
    // Everything is read except the last few messages of two chats.
    auto st = ctx.store.prepare("SELECT chat_type, target_id FROM conversations WHERE user_id = ?");
    st.bind({me});
    QList<Chat> chats;
    while (st.next())
        chats.append(st.integer(0) == 2 ? ChatDirectory::group(st.integer(1))
                                        : ChatDirectory::direct(me, st.integer(1)));
    for (const Chat &c : chats)
        ConversationRoutes::markRead(ctx, me, c);
    for (int f = 1; f < 8; ++f)
        ConversationRoutes::markRead(ctx, ids[f], ChatDirectory::direct(ids[f], me));
    say(ids[2], p2p(me), text(3));
    say(ids[2], p2p(me), QJsonObject{{"msg_type", "image"}, {"media_url", pictures[2]}});
    say(ids[3], grp(hike), QJsonObject{{"msg_type", "text"}, {"content", "大家周六见！🎒"}});

    // Moments with pictures, likes and comments.
    const char *posts[] = {"周末去了趟西湖，风景太美了 🌸",
                           "新买的相机到了，试拍几张",
                           "今天的晚霞 🌇",
                           "读完了《百年孤独》，久久不能平静",
                           "跑完人生第一个半马！🏅",
                           "",
                           "新家终于收拾好了",
                           "咖啡和代码，完美的周日 ☕"};
    for (int i = 0; i < 8; ++i) {
        const qint64 author = ids[i % 8];
        QJsonArray media;
        const int count = i == 3 ? 0 : 1 + int(rng.bounded(i == 1 ? 6 : 3));
        for (int k = 0; k < count; ++k)
            media.append(QJsonObject{
                {"type", "image"},
                {"url", storeFile(ctx, author, QStringLiteral("image"), QStringLiteral("png"),
                                  DemoArt::scenePng(quint32(5000 + i * 10 + k)),
                                  QStringLiteral("moment.png"))}});
        const qint64 mid = MomentRoutes::publish(ctx, author, QString::fromUtf8(posts[i]), media,
                                                 i == 6 ? 1 : 0, false);
        for (int k = 0; k < 8; ++k)
            if (k != i % 8 && rng.bounded(2))
                ctx.store
                    .prepare(
                        "INSERT OR IGNORE INTO moment_likes(moment_id, user_id, created_at) "
                        "VALUES(?,?,?)")
                    .bind({mid, ids[k], ctx.now()})
                    .exec();
        const char *comments[] = {"太好看了！", "羡慕 😍", "下次带上我", "👍👍👍"};
        for (int k = 0; k < int(rng.bounded(4)); ++k)
            ctx.store
                .prepare(
                    "INSERT INTO moment_comments(moment_id, user_id, content, created_at) "
                    "VALUES(?,?,?,?)")
                .bind({mid, ids[(i + k + 1) % 8], QString::fromUtf8(comments[k]), ctx.now()})
                .exec();
        ctx.clock.advance(qint64(3) * 3600 * 1000 + qint64(rng.bounded(3 * 3600 * 1000)));
    }
    ctx.clock.setOffset(0);
    const qint64 count = ctx.store.scalar("SELECT COUNT(*) FROM messages", {});
    return QStringLiteral("[seed] demo data: %1 users, %2 messages; sign in with 13800138000")
        .arg(ids.size())
        .arg(count);
}

#include "user_records.h"

#include "event_hub.h"
#include "server_context.h"

#include <QDateTime>
#include <QJsonDocument>

QString UserRecords::isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

static QJsonValue textOrNull(const Statement &st, int col) {
    return st.isNull(col) ? QJsonValue(QJsonValue::Null) : QJsonValue(st.text(col));
}

QJsonObject UserRecords::self(ServerContext &ctx, qint64 uid) {
    auto st = ctx.store.prepare(
        "SELECT id, xid, nickname, avatar_url, signature, phone, xid_changed_at, moments_cover, "
        "gender, region FROM users WHERE id = ?");
    st.bind({uid});
    if (!st.next())
        return {};
    return QJsonObject{{"id", QString::number(st.integer(0))},
                       {"xid", st.text(1)},
                       {"nickname", st.text(2)},
                       {"avatar_url", textOrNull(st, 3)},
                       {"signature", textOrNull(st, 4)},
                       {"phone", st.text(5)},
                       {"xid_changed_at", st.isNull(6) ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(isoTime(st.integer(6)))},
                       {"moments_cover", textOrNull(st, 7)},
                       {"gender", int(st.integer(8))},
                       {"region", textOrNull(st, 9)}};
}

QJsonObject UserRecords::profile(ServerContext &ctx, qint64 uid, qint64 viewer) {
    if (uid == viewer)
        return self(ctx, uid);
    auto st = ctx.store.prepare(
        "SELECT id, xid, nickname, avatar_url, signature, moments_cover, gender, region, "
        "last_seen, "
        "banned FROM users WHERE id = ?");
    st.bind({uid});
    if (!st.next())
        return {};
    QJsonObject o{{"id", QString::number(st.integer(0))},
                  {"xid", st.text(1)},
                  {"nickname", st.text(2)},
                  {"avatar_url", textOrNull(st, 3)},
                  {"signature", textOrNull(st, 4)},
                  {"moments_cover", textOrNull(st, 5)},
                  {"gender", int(st.integer(6))},
                  {"region", textOrNull(st, 7)}};
    const bool friends = isFriend(ctx, viewer, uid);
    o.insert("is_friend", friends);
    // Presence is for friends only.
    if (friends) {
        const bool online = ctx.hub && ctx.hub->isOnline(uid);
        o.insert("online", online);
        if (!st.isNull(8) && !online)
            o.insert("last_seen", double(st.integer(8)));
        auto r =
            ctx.store.prepare("SELECT remark FROM friendships WHERE user_id = ? AND friend_id = ?");
        r.bind({viewer, uid});
        if (r.next())
            o.insert("remark", r.text(0));
    }
    return o;
}

QJsonObject UserRecords::brief(ServerContext &ctx, qint64 uid) {
    auto st = ctx.store.prepare("SELECT id, nickname, avatar_url, xid FROM users WHERE id = ?");
    st.bind({uid});
    if (!st.next())
        return {};
    return QJsonObject{{"id", QString::number(st.integer(0))},
                       {"nickname", st.text(1)},
                       {"avatar_url", textOrNull(st, 2)},
                       {"xid", st.text(3)}};
}

bool UserRecords::exists(ServerContext &ctx, qint64 uid) {
    return ctx.store.scalar("SELECT COUNT(*) FROM users WHERE id = ? AND banned = 0", {uid}) > 0;
}

bool UserRecords::isFriend(ServerContext &ctx, qint64 a, qint64 b) {
    return ctx.store.scalar("SELECT COUNT(*) FROM friendships WHERE user_id = ? AND friend_id = ?",
                            {a, b}) > 0;
}

QList<qint64> UserRecords::friendIds(ServerContext &ctx, qint64 uid) {
    QList<qint64> out;
    auto st = ctx.store.prepare("SELECT friend_id FROM friendships WHERE user_id = ?");
    st.bind({uid});
    while (st.next())
        out.append(st.integer(0));
    return out;
}

QString UserRecords::nickname(ServerContext &ctx, qint64 uid) {
    auto st = ctx.store.prepare("SELECT nickname FROM users WHERE id = ?");
    st.bind({uid});
    return st.next() ? st.text(0) : QString();
}

QString UserRecords::avatar(ServerContext &ctx, qint64 uid) {
    auto st = ctx.store.prepare("SELECT avatar_url FROM users WHERE id = ?");
    st.bind({uid});
    return st.next() ? st.text(0) : QString();
}

QJsonObject UserRecords::defaultSettings() {
    return QJsonObject{{"notify_message", true},    {"notify_sound", true},
                       {"notify_vibration", true},  {"notify_preview", true},
                       {"add_friend_verify", true}, {"privacy_phone", false},
                       {"privacy_xid", false}};
}

QJsonObject UserRecords::settings(ServerContext &ctx, qint64 uid) {
    auto st = ctx.store.prepare("SELECT settings FROM users WHERE id = ?");
    st.bind({uid});
    QJsonObject o = defaultSettings();
    if (st.next()) {
        const QJsonObject stored = QJsonDocument::fromJson(st.text(0).toUtf8()).object();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            o.insert(it.key(), it.value());
    }
    return o;
}

qint64 UserRecords::defaultFriendGroup(ServerContext &ctx, qint64 uid) {
    const qint64 id = ctx.store.scalar(
        "SELECT id FROM friend_groups WHERE user_id = ? AND is_default = 1", {uid});
    if (id > 0)
        return id;
    ctx.store
        .prepare("INSERT INTO friend_groups(user_id, name, is_default, created_at) VALUES(?,?,1,?)")
        .bind({uid, QStringLiteral("我的好友"), ctx.now()})
        .exec();
    return ctx.store.lastInsertId();
}

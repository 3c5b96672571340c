#include "moment_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonObject>
#include <algorithm>
#include <limits>

namespace {

// Who may see a moment: its author, the author's friends, and everyone for public ones
// when they look at the author's page.
bool canSee(ServerContext &ctx, qint64 author, int visibility, qint64 viewer) {
    return author == viewer || visibility == 0 || UserRecords::isFriend(ctx, viewer, author);
}

QJsonObject momentJson(ServerContext &ctx, const Statement &st, qint64 viewer) {
    // id, user_id, content, visibility, created_at
    const qint64 id = st.integer(0), author = st.integer(1);
    QJsonObject a = UserRecords::brief(ctx, author);
    QJsonObject o{{"id", QString::number(id)},
                  {"user_id", QString::number(author)},
                  {"author", a},
                  {"nickname", a.value("nickname")},
                  {"avatar_url", a.value("avatar_url")},
                  {"content", st.text(2)},
                  {"visibility", int(st.integer(3))},
                  {"created_at", UserRecords::isoTime(st.integer(4))},
                  {"created_at_ms", double(st.integer(4))},
                  {"can_delete", author == viewer}};
    QJsonArray images, media;
    auto m =
        ctx.store.prepare("SELECT type, url FROM moment_media WHERE moment_id = ? ORDER BY idx");
    m.bind({id});
    while (m.next()) {
        media.append(
            QJsonObject{{"type", m.text(0)}, {"media_type", m.text(0)}, {"url", m.text(1)}});
        if (m.text(0) == QLatin1String("image"))
            images.append(m.text(1));
    }
    o.insert("images", images);
    o.insert("media", media);
    QJsonArray likes;
    bool liked = false;
    auto l = ctx.store.prepare(
        "SELECT l.user_id, u.nickname FROM moment_likes l JOIN users u ON u.id = l.user_id "
        "WHERE l.moment_id = ? ORDER BY l.created_at");
    l.bind({id});
    while (l.next()) {
        likes.append(
            QJsonObject{{"user_id", QString::number(l.integer(0))}, {"nickname", l.text(1)}});
        liked = liked || l.integer(0) == viewer;
    }
    o.insert("likes", likes);
    o.insert("like_count", likes.size());
    o.insert("liked", liked);
    QJsonArray comments;
    auto c = ctx.store.prepare(
        "SELECT c.id, c.user_id, u.nickname, u.avatar_url, c.content, c.created_at FROM "
        "moment_comments c "
        "JOIN users u ON u.id = c.user_id WHERE c.moment_id = ? AND c.deleted = 0 ORDER BY c.id");
    c.bind({id});
    while (c.next())
        comments.append(QJsonObject{{"id", QString::number(c.integer(0))},
                                    {"user_id", QString::number(c.integer(1))},
                                    {"author", QJsonObject{{"id", QString::number(c.integer(1))},
                                                           {"nickname", c.text(2)},
                                                           {"avatar_url", c.text(3)}}},
                                    {"nickname", c.text(2)},
                                    {"content", c.text(4)},
                                    {"created_at", UserRecords::isoTime(c.integer(5))},
                                    {"can_delete", c.integer(1) == viewer || author == viewer}});
    o.insert("comments", comments);
    o.insert("comment_count", comments.size());
    return o;
}

struct Moment {
    qint64 author = 0;
    int visibility = 0;
};

Moment visibleMoment(ServerContext &ctx, qint64 id, qint64 viewer) {
    auto st =
        ctx.store.prepare("SELECT user_id, visibility FROM moments WHERE id = ? AND deleted = 0");
    st.bind({id});
    if (!st.next() || !canSee(ctx, st.integer(0), int(st.integer(1)), viewer))
        throw ApiError::notFound(QStringLiteral("动态不存在"));
    return {st.integer(0), int(st.integer(1))};
}

const char *kCols = "SELECT m.id, m.user_id, m.content, m.visibility, m.created_at FROM moments m ";
const char *kFeed =
    "WHERE m.deleted = 0 AND (m.user_id = ? OR m.user_id IN "
    "(SELECT friend_id FROM friendships WHERE user_id = ?)) ";

}  // namespace

qint64 MomentRoutes::publish(ServerContext &ctx, qint64 uid, const QString &content,
                             const QJsonArray &media, int visibility, bool notify) {
    Store::Transaction tx(ctx.store);
    ctx.store
        .prepare("INSERT INTO moments(user_id, content, visibility, created_at) VALUES(?,?,?,?)")
        .bind({uid, content, visibility, ctx.now()})
        .exec();
    const qint64 id = ctx.store.lastInsertId();
    int idx = 0;
    for (const QJsonValue &v : media) {
        const QJsonObject e = v.toObject();
        ctx.store.prepare("INSERT INTO moment_media(moment_id, idx, type, url) VALUES(?,?,?,?)")
            .bind({id, idx++, e.value("type").toString(), e.value("url").toString()})
            .exec();
    }
    tx.commit();
    if (notify)
        ctx.hub->sendToUsers(
            UserRecords::friendIds(ctx, uid), QStringLiteral("new_moment"),
            QJsonObject{{"moment_id", QString::number(id)}, {"user_id", QString::number(uid)}});
    return id;
}

void MomentRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/moments/feed", [&ctx](ApiRequest &req) -> ApiReply {
        QJsonArray out;
        if (req.query.hasQueryItem("page")) {
            const qint64 page = std::max<qint64>(1, req.queryInt("page").value_or(1));
            const qint64 size = std::clamp<qint64>(req.queryInt("page_size").value_or(20), 1, 50);
            auto st = ctx.store.prepare(
                QByteArray(QByteArray(kCols) + kFeed +
                           "ORDER BY m.created_at DESC, m.id DESC LIMIT ? OFFSET ?"));
            st.bind({req.userId, req.userId, size + 1, (page - 1) * size});
            int n = 0;
            bool more = false;
            while (st.next()) {
                if (++n > size) {
                    more = true;
                    break;
                }
                out.append(momentJson(ctx, st, req.userId));
            }
            return QJsonObject{{"moments", out},
                               {"page", double(page)},
                               {"page_size", double(size)},
                               {"has_more", more}};
        }
        // "before" is whole seconds: strictly older than that second, so the page
        // never repeats the last card it was asked after.
        qint64 bound = std::numeric_limits<qint64>::max();
        if (const auto b = req.queryInt("before"); b && *b > 0)
            bound = *b > 99'999'999'999LL ? *b : *b * 1000;
        const qint64 limit = std::clamp<qint64>(req.queryInt("limit").value_or(20), 1, 50);
        auto st = ctx.store.prepare(
            QByteArray(QByteArray(kCols) + kFeed +
                       "AND m.created_at < ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?"));
        st.bind({req.userId, req.userId, bound, limit});
        while (st.next())
            out.append(momentJson(ctx, st, req.userId));
        return out;
    });

    server.route("GET", "/moments/has-new", [&ctx](ApiRequest &req) -> ApiReply {
        qint64 since = req.queryInt("since").value_or(0);
        if (since > 0 && since <= 99'999'999'999LL)
            since *= 1000;
        const qint64 n = ctx.store.scalar(
            "SELECT COUNT(*) FROM moments WHERE deleted = 0 AND user_id != ? AND created_at > ? "
            "AND user_id IN "
            "(SELECT friend_id FROM friendships WHERE user_id = ?)",
            {req.userId, since, req.userId});
        return QJsonObject{{"has_new", n > 0}, {"count", double(n)}};
    });

    server.route("GET", "/moments/user/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 uid = req.idParam("id");
        const bool all = uid == req.userId || UserRecords::isFriend(ctx, req.userId, uid);
        auto st = ctx.store.prepare(
            QByteArray(QByteArray(kCols) +
                       "WHERE m.deleted = 0 AND m.user_id = ? AND (? OR m.visibility = 0) "
                       "ORDER BY m.created_at DESC, m.id DESC LIMIT 200"));
        st.bind({uid, all ? 1 : 0});
        QJsonArray out;
        while (st.next())
            out.append(momentJson(ctx, st, req.userId));
        return out;
    });

    server.route("POST", "/moments", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        const QString content =
            JsonInput::string(body.value("content")).value_or(QString()).trimmed();
        if (content.size() > 2000)
            throw ApiError::badRequest(QStringLiteral("内容不能超过 2000 字"));
        const auto vis = JsonInput::id(body.value("visibility"));
        const int visibility = vis && *vis == 1 ? 1 : 0;
        QJsonArray media;
        int images = 0, videos = 0;
        if (body.contains("media")) {
            if (!body.value("media").isArray())
                throw ApiError::badRequest();
            for (const QJsonValue &v : body.value("media").toArray()) {
                const QJsonObject e = v.toObject();
                const QString type = e.value("type").toString(e.value("media_type").toString());
                const QString url = e.value("url").toString();
                if ((type != QLatin1String("image") && type != QLatin1String("video")) ||
                    !isMediaRef(url))
                    throw ApiError::badRequest(QStringLiteral("附件无效"));
                (type == QLatin1String("image") ? images : videos)++;
                media.append(QJsonObject{{"type", type}, {"url", url}});
            }
        }
        if (images > 9 || videos > 1 || (images > 0 && videos > 0))
            throw ApiError::badRequest(QStringLiteral("最多 9 张图片或 1 个视频"));
        if (content.isEmpty() && media.isEmpty())
            throw ApiError::badRequest(QStringLiteral("请输入内容或选择图片/视频"));
        const qint64 id = publish(ctx, req.userId, content, media, visibility, true);
        auto st = ctx.store.prepare(QByteArray(QByteArray(kCols) + "WHERE m.id = ?"));
        st.bind({id});
        st.next();
        return momentJson(ctx, st, req.userId);
    });

    server.route("DELETE", "/moments/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = req.idParam("id");
        if (visibleMoment(ctx, id, req.userId).author != req.userId)
            throw ApiError::forbidden(QStringLiteral("只能删除自己的动态"));
        ctx.store.prepare("UPDATE moments SET deleted = 1 WHERE id = ?").bind({id}).exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/moments/:id/like", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = req.idParam("id");
        const Moment m = visibleMoment(ctx, id, req.userId);
        const int n = ctx.store
                          .prepare(
                              "INSERT OR IGNORE INTO moment_likes(moment_id, user_id, created_at) "
                              "VALUES(?,?,?)")
                          .bind({id, req.userId, ctx.now()})
                          .exec();
        if (n > 0 && m.author != req.userId)
            ctx.hub->send(m.author, QStringLiteral("moment_liked"),
                          QJsonObject{{"moment_id", QString::number(id)},
                                      {"user_id", QString::number(req.userId)},
                                      {"nickname", UserRecords::nickname(ctx, req.userId)}});
        return QJsonValue(QJsonValue::Null);
    });

    server.route("DELETE", "/moments/:id/like", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = req.idParam("id");
        visibleMoment(ctx, id, req.userId);
        ctx.store.prepare("DELETE FROM moment_likes WHERE moment_id = ? AND user_id = ?")
            .bind({id, req.userId})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("POST", "/moments/:id/comments", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = req.idParam("id");
        const Moment m = visibleMoment(ctx, id, req.userId);
        const QString content =
            JsonInput::string(req.json().value("content")).value_or(QString()).trimmed();
        if (content.isEmpty() || content.size() > 500)
            throw ApiError::badRequest(QStringLiteral("评论需为 1-500 个字"));
        ctx.store
            .prepare(
                "INSERT INTO moment_comments(moment_id, user_id, content, created_at) "
                "VALUES(?,?,?,?)")
            .bind({id, req.userId, content, ctx.now()})
            .exec();
        const qint64 cid = ctx.store.lastInsertId();
        const QJsonObject ev{{"moment_id", QString::number(id)},
                             {"comment_id", QString::number(cid)},
                             {"user_id", QString::number(req.userId)},
                             {"nickname", UserRecords::nickname(ctx, req.userId)},
                             {"content", content}};
        // The author and everyone else who commented before hear of it.
        QList<qint64> to{m.author};
        auto st = ctx.store.prepare(
            "SELECT DISTINCT user_id FROM moment_comments WHERE moment_id = ? AND deleted = 0");
        st.bind({id});
        while (st.next())
            if (!to.contains(st.integer(0)))
                to.append(st.integer(0));
        to.removeAll(req.userId);
        ctx.hub->sendToUsers(to, QStringLiteral("moment_commented"), ev);
        return QJsonObject{{"id", QString::number(cid)}, {"content", content}};
    });

    server.route("DELETE", "/moments/:id/comments/:cid", [&ctx](ApiRequest &req) -> ApiReply {
        const qint64 id = req.idParam("id");
        const Moment m = visibleMoment(ctx, id, req.userId);
        const qint64 cid = req.idParam("cid");
        const qint64 writer = ctx.store.scalar(
            "SELECT user_id FROM moment_comments WHERE id = ? AND moment_id = ? AND deleted = 0",
            {cid, id});
        if (writer == 0)
            throw ApiError::notFound(QStringLiteral("评论不存在"));
        if (writer != req.userId && m.author != req.userId)
            throw ApiError::forbidden();
        ctx.store.prepare("UPDATE moment_comments SET deleted = 1 WHERE id = ?").bind({cid}).exec();
        return QJsonValue(QJsonValue::Null);
    });
}

#include "user_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "json_input.h"
#include "server_context.h"
#include "user_records.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {
// An optional text field: absent leaves it, null or "" clears it (when allowed).
std::optional<QVariant> textField(const QJsonObject &body, const char *key, int maxLen,
                                  bool media = false) {
    if (!body.contains(QLatin1String(key)))
        return std::nullopt;
    const QJsonValue v = body.value(QLatin1String(key));
    if (v.isNull())
        return QVariant();
    if (!v.isString())
        throw ApiError::badRequest();
    const QString s = v.toString().trimmed();
    if (s.size() > maxLen)
        throw ApiError::badRequest(QStringLiteral("内容过长"));
    if (s.isEmpty())
        return QVariant();
    if (media && !isMediaRef(s))
        throw ApiError::badRequest(QStringLiteral("图片地址无效"));
    return QVariant(s);
}
}  // namespace

void UserRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/user/me", [&ctx](ApiRequest &req) -> ApiReply {
        return UserRecords::self(ctx, req.userId);
    });

    server.route("PATCH", "/user/me", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        Store::Transaction tx(ctx.store);
        if (body.contains("nickname")) {
            const QString n =
                JsonInput::string(body.value("nickname")).value_or(QString()).trimmed();
            if (n.isEmpty() || n.size() > 32)
                throw ApiError::badRequest(QStringLiteral("昵称需为 1-32 个字符"));
            ctx.store.prepare("UPDATE users SET nickname = ? WHERE id = ?")
                .bind({n, req.userId})
                .exec();
        }
        if (auto v = textField(body, "avatar_url", 2048, true))
            ctx.store.prepare("UPDATE users SET avatar_url = ? WHERE id = ?")
                .bind({*v, req.userId})
                .exec();
        if (auto v = textField(body, "signature", 100))
            ctx.store.prepare("UPDATE users SET signature = ? WHERE id = ?")
                .bind({*v, req.userId})
                .exec();
        if (auto v = textField(body, "moments_cover", 2048, true))
            ctx.store.prepare("UPDATE users SET moments_cover = ? WHERE id = ?")
                .bind({*v, req.userId})
                .exec();
        if (auto v = textField(body, "region", 64))
            ctx.store.prepare("UPDATE users SET region = ? WHERE id = ?")
                .bind({*v, req.userId})
                .exec();
        if (body.contains("gender")) {
            const qint64 g = qint64(body.value("gender").toDouble(-1));
            if (g < 0 || g > 2)
                throw ApiError::badRequest();
            ctx.store.prepare("UPDATE users SET gender = ? WHERE id = ?")
                .bind({g, req.userId})
                .exec();
        }
        tx.commit();
        return UserRecords::self(ctx, req.userId);
    });

    server.route("POST", "/user/xid", [&ctx](ApiRequest &req) -> ApiReply {
        static const QRegularExpression kXid(QStringLiteral("^[a-zA-Z][a-zA-Z0-9_]{5,19}$"));
        const QString xid =
            JsonInput::string(req.json().value("xid")).value_or(QString()).trimmed();
        if (!kXid.match(xid).hasMatch())
            throw ApiError::badRequest(
                QStringLiteral("汀语号需 6-20 位，以字母开头，仅含字母、数字和下划线"));
        const qint64 now = ctx.now();
        const qint64 last =
            ctx.store.scalar("SELECT xid_changed_at FROM users WHERE id = ?", {req.userId}, 0);
        if (last > 0 && now - last < 365LL * 24 * 3600 * 1000)
            throw ApiError(403, 4033, QStringLiteral("汀语号一年只能修改一次"));
        if (ctx.store.scalar("SELECT COUNT(*) FROM users WHERE xid = ? AND id != ?",
                             {xid, req.userId}) > 0)
            throw ApiError::conflict(QStringLiteral("该汀语号已被占用"));
        ctx.store.prepare("UPDATE users SET xid = ?, xid_changed_at = ? WHERE id = ?")
            .bind({xid, now, req.userId})
            .exec();
        return QJsonObject{{"xid", xid}, {"xid_changed_at", UserRecords::isoTime(now)}};
    });

    server.route("GET", "/user/search", [&ctx](ApiRequest &req) -> ApiReply {
        // Exact matches only, so the directory cannot be walked; users who hide
        // themselves from a kind of search are not found by it.
        static const QRegularExpression kPhone(QStringLiteral("^1[3-9]\\d{9}$"));
        const QString q = req.queryText(QStringLiteral("q")).trimmed();
        QJsonArray out;
        if (q.isEmpty() || q.size() > 64)
            return out;
        const bool byPhone = kPhone.match(q).hasMatch();
        auto st = ctx.store.prepare(byPhone ? "SELECT id FROM users WHERE phone = ? AND banned = 0"
                                            : "SELECT id FROM users WHERE xid = ? AND banned = 0");
        st.bind({q});
        while (st.next()) {
            const qint64 uid = st.integer(0);
            const QJsonObject s = UserRecords::settings(ctx, uid);
            const char *hideKey = byPhone ? "privacy_phone" : "privacy_xid";
            if (uid != req.userId &&
                JsonInput::flag(s.value(QLatin1String(hideKey))).value_or(false))
                continue;
            out.append(UserRecords::brief(ctx, uid));
        }
        return out;
    });

    server.route("GET", "/user/:id", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject o = UserRecords::profile(ctx, req.idParam("id"), req.userId);
        if (o.isEmpty())
            throw ApiError::notFound(QStringLiteral("用户不存在"));
        return o;
    });

    server.route("PUT", "/user/push-token", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        const QString cid = JsonInput::string(body.value("cid")).value_or(QString()).trimmed();
        const QString platform =
            JsonInput::string(body.value("platform")).value_or(QString()).left(16);
        if (cid.isEmpty() || cid.size() > 256)
            throw ApiError::badRequest();
        ctx.store
            .prepare(
                "INSERT INTO push_tokens(user_id, cid, platform, updated_at) VALUES(?,?,?,?) "
                "ON CONFLICT(user_id, cid) DO UPDATE SET platform = excluded.platform, "
                "updated_at = excluded.updated_at")
            .bind({req.userId, cid, platform, ctx.now()})
            .exec();
        // A device belongs to one account at a time.
        ctx.store.prepare("DELETE FROM push_tokens WHERE cid = ? AND user_id != ?")
            .bind({cid, req.userId})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });

    server.route("DELETE", "/user/push-token", [&ctx](ApiRequest &req) -> ApiReply {
        const QString cid = req.queryText(QStringLiteral("cid"));
        ctx.store.prepare("DELETE FROM push_tokens WHERE user_id = ? AND cid = ?")
            .bind({req.userId, cid})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });
}

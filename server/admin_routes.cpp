#include "admin_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "server_context.h"

#include <QJsonDocument>
#include <QRandomGenerator>

void AdminRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    using A = DevHttpServer::Access;
    server.route(
        "POST", "/admin/ban",
        [&ctx](ApiRequest &req) -> ApiReply {
            const QJsonObject body = req.json();
            qint64 uid = JsonInput::id(body.value("user_id")).value_or(0);
            if (uid == 0 && body.value("phone").isString())
                uid = ctx.store.scalar("SELECT id FROM users WHERE phone = ?",
                                       {body.value("phone").toString()});
            if (uid == 0)
                throw ApiError::notFound(QStringLiteral("用户不存在"));
            const bool banned = JsonInput::flag(body.value("banned")).value_or(true);
            ctx.store.prepare("UPDATE users SET banned = ? WHERE id = ?")
                .bind({banned ? 1 : 0, uid})
                .exec();
            if (banned)
                ctx.hub->disconnectUser(uid);
            return QJsonObject{{"user_id", QString::number(uid)}, {"banned", banned}};
        },
        A::Admin);

    server.route(
        "POST", "/admin/clock",
        [&ctx](ApiRequest &req) -> ApiReply {
            const double ms = req.json().value("advance_ms").toDouble(0);
            if (ms < 0 || ms > 1e13)
                throw ApiError::badRequest();
            ctx.clock.advance(qint64(ms));
            return QJsonObject{{"now", double(ctx.now())}};
        },
        A::Admin);

    server.route(
        "POST", "/admin/token",
        [&ctx](ApiRequest &req) -> ApiReply {
            const QJsonObject body = req.json();
            const qint64 uid = JsonInput::id(body.value("user_id")).value_or(0);
            if (uid == 0 || ctx.store.scalar("SELECT COUNT(*) FROM users WHERE id = ?", {uid}) == 0)
                throw ApiError::notFound(QStringLiteral("用户不存在"));
            const qint64 age = qint64(body.value("age_s").toDouble(0)) * 1000;
            QByteArray b(16, Qt::Uninitialized);
            for (int i = 0; i < 16; ++i)
                b[i] = char(QRandomGenerator::system()->bounded(256));
            const QString sid = QString::fromLatin1(b.toHex());
            ctx.store.prepare("INSERT INTO sessions(id, user_id, created_at) VALUES(?,?,?)")
                .bind({sid, uid, ctx.now() - age})
                .exec();
            return QJsonObject{{"token", ctx.issueToken(uid, sid, age)}};
        },
        A::Admin);

    server.route(
        "POST", "/admin/app-version",
        [&ctx](ApiRequest &req) -> ApiReply {
            const QByteArray text = QJsonDocument(req.json()).toJson(QJsonDocument::Compact);
            ctx.store
                .prepare(
                    "INSERT INTO meta(key, value) VALUES('app_version', ?) "
                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                .bind({QString::fromUtf8(text)})
                .exec();
            return QJsonValue(QJsonValue::Null);
        },
        A::Admin);
}

#include "misc_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "json_input.h"
#include "server_context.h"
#include "user_records.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

void MiscRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    server.route("GET", "/settings", [&ctx](ApiRequest &req) -> ApiReply {
        return UserRecords::settings(ctx, req.userId);
    });

    server.route("PATCH", "/settings", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject body = req.json();
        const QJsonObject defaults = UserRecords::defaultSettings();
        QJsonObject s = UserRecords::settings(ctx, req.userId);
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (!defaults.contains(it.key()))
                throw ApiError::badRequest(QStringLiteral("未知的设置项：") + it.key());
            const auto v = JsonInput::flag(it.value());
            if (!v)
                throw ApiError::badRequest(QStringLiteral("设置值无效：") + it.key());
            s.insert(it.key(), *v);
        }
        ctx.store.prepare("UPDATE users SET settings = ? WHERE id = ?")
            .bind({QString::fromUtf8(QJsonDocument(s).toJson(QJsonDocument::Compact)), req.userId})
            .exec();
        return s;
    });

    server.route("GET", "/qrcode/me", [&ctx](ApiRequest &req) -> ApiReply {
        const QJsonObject me = UserRecords::self(ctx, req.userId);
        const QString xid = me.value("xid").toString();
        return QJsonObject{{"payload", QString(QStringLiteral("tovi://add?xid=") + xid)},
                           {"xid", xid},
                           {"url", QString(QStringLiteral("tovi://user/") + xid)}};
    });

    // Public: the update check may run before anyone signs in.
    server.route(
        "GET", "/app/version",
        [&ctx](ApiRequest &) -> ApiReply {
            auto st = ctx.store.prepare("SELECT value FROM meta WHERE key = 'app_version'");
            if (st.next())
                return QJsonDocument::fromJson(st.text(0).toUtf8()).object();
            return QJsonObject{{"windows", QJsonObject{{"latest_build", 0},
                                                       {"min_build", 0},
                                                       {"url", ""},
                                                       {"latest_name", ""},
                                                       {"notes", ""}}}};
        },
        DevHttpServer::Access::Public);
}

#include "auth_routes.h"

#include "api_error.h"
#include "dev_http_server.h"
#include "event_hub.h"
#include "json_input.h"
#include "server_context.h"
#include "user_records.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>
#include <memory>

namespace {
struct SmsCode {
    QString code;
    qint64 sentAt = 0;
    qint64 expiresAt = 0;
    int attempts = 0;
};

QString validPhone(const QJsonObject &body) {
    static const QRegularExpression kPhone(QStringLiteral("^1[3-9]\\d{9}$"));
    QString phone = JsonInput::string(body.value("phone")).value_or(QString()).trimmed();
    if (!kPhone.match(phone).hasMatch())
        throw ApiError(400, 4002, QStringLiteral("手机号格式不正确"));
    return phone;
}

QString randomHex(int bytes) {
    QByteArray b(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        b[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

qint64 createUser(ServerContext &ctx, const QString &phone) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString xid =
            QStringLiteral("tv") +
            QString::number(QRandomGenerator::system()->bounded(10000000, 99999999));
        if (ctx.store.scalar("SELECT COUNT(*) FROM users WHERE xid = ?", {xid}) > 0)
            continue;
        ctx.store.prepare("INSERT INTO users(phone, xid, nickname, created_at) VALUES(?,?,?,?)")
            .bind({phone, xid, QString(QStringLiteral("用户") + phone.right(4)), ctx.now()})
            .exec();
        const qint64 uid = ctx.store.lastInsertId();
        UserRecords::defaultFriendGroup(ctx, uid);
        return uid;
    }
    throw ApiError(500, 500, QStringLiteral("服务器繁忙，请稍后重试"));
}
}  // namespace

void AuthRoutes::install(DevHttpServer &server, ServerContext &ctx) {
    auto codes = std::make_shared<QHash<QString, SmsCode>>();

    server.route(
        "POST", "/auth/send-sms",
        [&ctx, codes](ApiRequest &req) -> ApiReply {
            const QString phone = validPhone(req.json());
            const qint64 now = ctx.now();
            auto &c = (*codes)[phone];
            if (c.sentAt > 0 && now - c.sentAt < qint64(ctx.opts.smsIntervalS) * 1000)
                throw ApiError(429, 4290, QStringLiteral("验证码发送过于频繁，请稍后再试"));
            c.code = !ctx.opts.smsCode.isEmpty()
                         ? ctx.opts.smsCode
                         : QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6,
                                                    10, QLatin1Char('0'));
            c.sentAt = now;
            c.expiresAt = now + qint64(ctx.opts.smsTtlS) * 1000;
            c.attempts = 0;
            // The dev server's SMS gateway is its standard output.
            std::printf("[sms] %s %s\n", qPrintable(phone), qPrintable(c.code));
            std::fflush(stdout);
            return QJsonObject{{"interval", ctx.opts.smsIntervalS}};
        },
        DevHttpServer::Access::Public);

    server.route(
        "POST", "/auth/login-sms",
        [&ctx, codes](ApiRequest &req) -> ApiReply {
            const QJsonObject body = req.json();
            const QString phone = validPhone(body);
            const QString code =
                JsonInput::string(body.value("code")).value_or(QString()).trimmed();
            const qint64 now = ctx.now();
            bool accepted = false;
            const auto it = codes->find(phone);
            if (it != codes->end() && now < it->expiresAt &&
                it->attempts < ctx.opts.smsMaxAttempts) {
                if (it->code == code) {
                    accepted = true;
                    codes->erase(it);
                } else {
                    ++it->attempts;
                }
            }
            // The fixed demo code works without a prior send.
            if (!accepted && !ctx.opts.smsCode.isEmpty() && code == ctx.opts.smsCode)
                accepted = true;
            if (!accepted)
                throw ApiError(400, 4001, QStringLiteral("验证码错误或已过期"));

            qint64 uid = ctx.store.scalar("SELECT id FROM users WHERE phone = ?", {phone});
            const bool isNew = uid == 0;
            if (isNew)
                uid = createUser(ctx, phone);
            if (ctx.store.scalar("SELECT banned FROM users WHERE id = ?", {uid}) != 0)
                throw ApiError(403, 4031, QStringLiteral("账号已被封禁"));
            const QString sid = randomHex(16);
            ctx.store.prepare("INSERT INTO sessions(id, user_id, created_at) VALUES(?,?,?)")
                .bind({sid, uid, now})
                .exec();
            return QJsonObject{{"token", ctx.issueToken(uid, sid)},
                               {"user", UserRecords::self(ctx, uid)},
                               {"is_new", isNew}};
        },
        DevHttpServer::Access::Public);

    server.route("POST", "/auth/logout", [&ctx](ApiRequest &req) -> ApiReply {
        // Only this session ends; the user's other devices stay signed in.
        ctx.store.prepare("UPDATE sessions SET revoked = 1 WHERE id = ?")
            .bind({req.sessionId})
            .exec();
        return QJsonValue(QJsonValue::Null);
    });
}

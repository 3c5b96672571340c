#include "session_auth.h"

#include "server_context.h"

SessionAuth::Result SessionAuth::check(ServerContext &ctx, const QString &token) {
    Result r;
    r.msg = QStringLiteral("未登录或登录已失效");
    if (token.isEmpty())
        return r;
    const auto claims = ctx.signer.verify(token);
    if (!claims)
        return r;
    const qint64 now = ctx.now();
    if (now >= claims->expiresAtMs) {
        r.code = 4010;
        r.msg = QStringLiteral("登录已过期，请重新登录");
        return r;
    }
    auto st = ctx.store.prepare(
        "SELECT s.revoked, u.banned FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.id = ? AND s.user_id = ?");
    st.bind({claims->sessionId, claims->userId});
    if (!st.next() || st.integer(0) != 0)
        return r;
    if (st.integer(1) != 0) {
        r.status = 403;
        r.code = 4031;
        r.msg = QStringLiteral("账号已被封禁");
        return r;
    }
    r.userId = claims->userId;
    r.sessionId = claims->sessionId;
    r.status = 200;
    r.code = 0;
    r.msg.clear();
    if (now - claims->issuedAtMs >= ctx.opts.tokenRefreshAfterS * 1000)
        r.newToken = ctx.issueToken(claims->userId, claims->sessionId);
    return r;
}

QString SessionAuth::bearer(const QByteArray &h) {
    const QByteArray v = h.trimmed();
    if (v.size() > 7 && v.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(v.mid(7).trimmed());
    return {};
}

#include "event_hub.h"

#include "json_input.h"
#include "server_context.h"
#include "session_auth.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

namespace {
bool isCallType(const QString &t) {
    static const QStringList kTypes{"call_invite", "call_accept",       "call_reject",
                                    "call_cancel", "call_hangup",       "call_offer",
                                    "call_answer", "call_ice_candidate"};
    return kTypes.contains(t);
}
}  // namespace

EventHub::EventHub(ServerContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx) {}

EventHub::~EventHub() {
    const auto all = owner_.keys();
    owner_.clear();
    sockets_.clear();
    for (QWebSocket *s : all) {
        s->disconnect(this);
        delete s;
    }
}

QByteArray EventHub::frame(const QString &type, const QJsonObject &data) {
    return QJsonDocument(QJsonObject{{"type", type}, {"data", data}})
        .toJson(QJsonDocument::Compact);
}

void EventHub::accept(std::unique_ptr<QWebSocket> owned) {
    QWebSocket *s = owned.release();
    s->setParent(this);
    s->setMaxAllowedIncomingMessageSize(quint64(ctx_.opts.maxFrameBytes));
    s->setMaxAllowedIncomingFrameSize(quint64(ctx_.opts.maxFrameBytes));
    const QString token =
        QUrlQuery(s->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const auto auth = SessionAuth::check(ctx_, token);
    if (!auth.ok()) {
        s->close(QWebSocketProtocol::CloseCodePolicyViolated, auth.msg);
        s->deleteLater();
        return;
    }
    const qint64 uid = auth.userId;
    const bool first = !sockets_.contains(uid);
    sockets_[uid].append(s);
    owner_.insert(s, uid);
    connect(s, &QWebSocket::textMessageReceived, this,
            [this, s](const QString &t) { onText(s, t); });
    connect(s, &QWebSocket::binaryMessageReceived, this, [this, s](const QByteArray &b) {
        sendError(s, 400, QStringLiteral("仅支持文本消息"));
        Q_UNUSED(b);
    });
    connect(s, &QWebSocket::disconnected, this, [this, s]() { onClosed(s); });
    if (first)
        announcePresence(uid, true, 0);
}

void EventHub::onClosed(QWebSocket *s) {
    const auto it = owner_.find(s);
    if (it == owner_.end())
        return;
    const qint64 uid = it.value();
    owner_.erase(it);
    auto &list = sockets_[uid];
    list.removeAll(s);
    s->deleteLater();
    if (list.isEmpty()) {
        sockets_.remove(uid);
        const qint64 now = ctx_.now();
        ctx_.store.prepare("UPDATE users SET last_seen = ? WHERE id = ?").bind({now, uid}).exec();
        announcePresence(uid, false, now);
    }
}

void EventHub::disconnectUser(qint64 userId) {
    const auto list = sockets_.value(userId);
    for (QWebSocket *s : list)
        s->close(QWebSocketProtocol::CloseCodePolicyViolated);
}

void EventHub::closeAll() {
    const auto all = owner_.keys();
    for (QWebSocket *s : all)
        s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("服务器已停止"));
}

void EventHub::announcePresence(qint64 userId, bool online, qint64 lastSeen) {
    QList<qint64> friends;
    auto st = ctx_.store.prepare("SELECT friend_id FROM friendships WHERE user_id = ?");
    st.bind({userId});
    while (st.next())
        friends.append(st.integer(0));
    QJsonObject d{{"user_id", QString::number(userId)}, {"online", online}};
    if (!online)
        d.insert("last_seen", double(lastSeen));
    sendToUsers(friends, QStringLiteral("presence"), d);
}

void EventHub::send(qint64 userId, const QString &type, const QJsonObject &data) {
    const auto it = sockets_.constFind(userId);
    if (it == sockets_.constEnd())
        return;
    const QString text = QString::fromUtf8(frame(type, data));
    for (QWebSocket *s : it.value())
        s->sendTextMessage(text);
}

void EventHub::sendToUsers(const QList<qint64> &userIds, const QString &type,
                           const QJsonObject &data) {
    QString text;
    for (qint64 uid : userIds) {
        const auto it = sockets_.constFind(uid);
        if (it == sockets_.constEnd())
            continue;
        if (text.isEmpty())
            text = QString::fromUtf8(frame(type, data));
        for (QWebSocket *s : it.value())
            s->sendTextMessage(text);
    }
}

void EventHub::sendError(QWebSocket *s, int code, const QString &msg, const QString &refType) {
    QJsonObject d{{"code", code}, {"msg", msg}};
    if (!refType.isEmpty())
        d.insert("ref_type", refType);
    s->sendTextMessage(QString::fromUtf8(frame(QStringLiteral("error"), d)));
}

void EventHub::onText(QWebSocket *s, const QString &text) {
    const qint64 uid = owner_.value(s);
    if (uid == 0)
        return;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("type").isString()) {
        sendError(s, 400, QStringLiteral("消息格式错误"));
        return;
    }
    const QJsonObject o = doc.object();
    const QString type = o.value("type").toString();
    const QJsonValue dv = o.value("data");
    if (!dv.isUndefined() && !dv.isNull() && !dv.isObject()) {
        sendError(s, 400, QStringLiteral("消息格式错误"), type);
        return;
    }
    const QJsonObject data = dv.toObject();
    if (type == QLatin1String("ping")) {
        QJsonObject pong{{"server_time", double(ctx_.now())}};
        if (data.contains("ts"))
            pong.insert("ts", data.value("ts"));
        s->sendTextMessage(QString::fromUtf8(frame(QStringLiteral("pong"), pong)));
    } else if (type == QLatin1String("typing") || isCallType(type)) {
        relay(uid, type, data, s);
    } else {
        sendError(s, 400, QStringLiteral("不支持的消息类型"), type);
    }
}

void EventHub::relay(qint64 from, const QString &type, QJsonObject data, QWebSocket *s) {
    const auto to = JsonInput::id(data.value("to"));
    if (!to || *to == from ||
        ctx_.store.scalar("SELECT COUNT(*) FROM users WHERE id = ? AND banned = 0", {*to}) == 0) {
        sendError(s, 404, QStringLiteral("对方不存在"), type);
        return;
    }
    // The sender is always the socket's own user, whatever the frame claims.
    data.insert("from", QString::number(from));
    data.insert("to", QString::number(*to));
    if (type == QLatin1String("call_invite")) {
        auto st = ctx_.store.prepare("SELECT nickname, avatar_url FROM users WHERE id = ?");
        st.bind({from});
        if (st.next()) {
            if (data.value("name").toString().isEmpty())
                data.insert("name", st.text(0));
            data.insert("avatar", st.text(1));
        }
    }
    if (!isOnline(*to) && type == QLatin1String("call_invite")) {
        sendError(s, 480, QStringLiteral("对方不在线"), type);
        return;
    }
    send(*to, type, data);
}

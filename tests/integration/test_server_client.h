#pragma once

// A signed-in user of the dev server for the server's own integration tests:
// plain REST calls with a bearer token and one WebSocket that records frames.
// Several can exist at once, which is how the tests act as two or three users.

#include "dev_server.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>
#include <functional>
#include <memory>

struct ServerReply {
    int status = 0;
    int code = -1;
    QString msg;
    QJsonValue data;
    QByteArray newToken;
    QByteArray raw;
    bool ok() const { return status == 200 && code == 0; }
    QJsonObject obj() const { return data.toObject(); }
    QJsonArray list() const { return data.toArray(); }
};

inline ServerReply waitReply(QNetworkReply *reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    ServerReply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.newToken = reply->rawHeader("x-new-token");
    const QJsonObject env = QJsonDocument::fromJson(r.raw).object();
    r.code = env.contains(QStringLiteral("code")) ? env.value(QStringLiteral("code")).toInt() : -1;
    r.msg = env.value(QStringLiteral("msg")).toString();
    r.data = env.value(QStringLiteral("data"));
    reply->deleteLater();
    return r;
}

class ServerTestUser {
public:
    ServerTestUser(DevServer &server, const QString &phone) : server_(server), phone_(phone) {
        const ServerReply r = call("POST", QStringLiteral("/auth/login-sms"),
                                   QJsonObject{{"phone", phone}, {"code", DevServer::smsCode()}});
        token = r.obj().value("token").toString();
        user = r.obj().value("user").toObject();
        id = user.value("id").toString();
        isNew = r.obj().value("is_new").toBool();
    }

    // `path` is under /api/v1 and may carry a query ("/messages?chat_type=1").
    ServerReply call(const QByteArray &method, const QString &path,
                     const QJsonValue &body = QJsonValue(), const QString &bearer = QString()) {
        QNetworkRequest req(QUrl(server_.restBase().toString() + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QString t = bearer.isNull() ? token : bearer;
        if (!t.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + t.toLatin1());
        QByteArray payload;
        if (body.isObject())
            payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        if (body.isArray())
            payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        return waitReply(nam_.sendCustomRequest(req, method, payload));
    }
    ServerReply rawCall(const QByteArray &method, const QString &path, const QByteArray &payload) {
        QNetworkRequest req(QUrl(server_.restBase().toString() + path));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        return waitReply(nam_.sendCustomRequest(req, method, payload));
    }
    ServerReply upload(const QString &kind, const QByteArray &bytes, const QString &fileName) {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
        part.setBody(bytes);
        multi->append(part);
        QNetworkRequest req(
            QUrl(server_.restBase().toString() + QStringLiteral("/upload/") + kind));
        req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QNetworkReply *reply = nam_.post(req, multi);
        multi->setParent(reply);
        return waitReply(reply);
    }
    QByteArray download(const QString &mediaPath, int *status = nullptr) {
        QNetworkReply *reply =
            nam_.get(QNetworkRequest(QUrl(server_.baseUrl().toString() + mediaPath)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray b = reply->readAll();
        reply->deleteLater();
        return b;
    }

    // Opens a WebSocket (several per user are allowed: each is one "device").
    // Returns its index, or -1 when it did not connect.
    int connectWs() {
        auto ws = std::make_shared<QWebSocket>();
        auto frames = std::make_shared<QList<QJsonObject>>();
        QObject::connect(ws.get(), &QWebSocket::textMessageReceived, [frames](const QString &t) {
            frames->append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QEventLoop loop;
        QObject::connect(ws.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(ws.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        ws->open(server_.wsUrl(token));
        loop.exec();
        if (ws->state() != QAbstractSocket::ConnectedState)
            return -1;
        sockets_.append(ws);
        frames_.append(frames);
        return int(sockets_.size()) - 1;
    }
    QWebSocket *socket(int i = 0) { return sockets_.value(i).get(); }
    void sendFrame(const QString &type, const QJsonObject &data, int i = 0) {
        socket(i)->sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}, {"data", data}})
                                  .toJson(QJsonDocument::Compact)));
    }

    // Waits for a frame of `type` on socket i (and `pred` true for its data),
    // removes it from the record and returns its data; empty on timeout.
    QJsonObject waitEvent(const QString &type,
                          const std::function<bool(const QJsonObject &)> &pred = {}, int i = 0,
                          int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            auto &list = *frames_.value(i);
            for (int k = 0; k < list.size(); ++k) {
                const QJsonObject f = list[k];
                if (f.value("type").toString() != type)
                    continue;
                const QJsonObject d = f.value("data").toObject();
                if (pred && !pred(d))
                    continue;
                list.removeAt(k);
                return d;
            }
            if (deadline.hasExpired())
                return {};
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // Whether a frame of `type` arrives within `ms` (for "nothing happens" checks).
    bool sees(const QString &type, int ms = 300, int i = 0) {
        return !waitEvent(type, {}, i, ms).isEmpty();
    }
    void clearEvents() {
        for (auto &f : frames_)
            f->clear();
    }

    QString token;
    QString id;
    QJsonObject user;
    bool isNew = false;

private:
    DevServer &server_;
    QString phone_;
    QNetworkAccessManager nam_;
    QList<std::shared_ptr<QWebSocket>> sockets_;
    QList<std::shared_ptr<QList<QJsonObject>>> frames_;
};

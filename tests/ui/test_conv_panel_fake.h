#pragma once

// A scripted server for the conversation list screens: answers the list,
// friends, requests and moments from plain fields, refuses what it is told to
// refuse, and records every request line.

#include "scripted_http_server.h"

#include <qcoro/qcorotask.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>
#include <memory>

namespace convfake {

constexpr qint64 kT0 = 1'700'000'000'000;  // ms

using Reply = ScriptedHttpServer::Reply;

struct Outcome {
    bool done = false;
    bool failed = false;
};

// Runs a task on the event loop until it completes.
template <typename T>
Outcome run(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto out = std::make_shared<Outcome>();
    auto onError = [out](const std::exception &) {
        out->failed = true;
        out->done = true;
    };
    if constexpr (std::is_void_v<T>) {
        task.then([out] { out->done = true; }, onError);
    } else {
        task.then([out](const T &) { out->done = true; }, onError);
    }
    (void)QTest::qWaitFor([&] { return out->done; }, timeoutMs);
    return *out;
}

inline QJsonObject conv(const QString &peer, const QString &name, qint64 lastTimeMs,
                        int unread = 0) {
    QJsonObject o{{"id", QString(QStringLiteral("p2p:me:") + peer)},
                  {"kind", "p2p"},
                  {"peer_id", peer},
                  {"name", name},
                  {"unread", unread}};
    if (lastTimeMs) {
        o.insert("last_time", double(lastTimeMs));
        o.insert("last_message", QString(QStringLiteral("消息 ") + name));
    }
    return o;
}

inline QJsonObject group(const QString &gid, const QString &name, qint64 lastTimeMs) {
    return QJsonObject{{"id", QString(QStringLiteral("group:") + gid)},
                       {"kind", "group"},
                       {"group_id", gid},
                       {"name", name},
                       {"last_time", double(lastTimeMs)}};
}

inline QByteArray envelope(const QJsonValue &data) {
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", data}, {"msg", "ok"}})
        .toJson(QJsonDocument::Compact);
}

inline QString frame(const QString &type, const QJsonObject &data) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", type}, {"data", data}}).toJson(QJsonDocument::Compact));
}

struct FakeServer {
    QJsonArray conversations;
    QJsonArray favorites;
    QJsonArray requests;  // friend requests
    QJsonArray friends;
    QSet<QByteArray> refused;  // "DELETE /conversations/k": answered with code 4003
    bool hangList = false;
    QList<QByteArray> seen;

    Reply handle(const ScriptedHttpServer::Request &r) {
        QByteArray path = r.path();
        path.replace("/api/v1", "");
        path = QByteArray::fromPercentEncoding(path);
        const QByteArray line = r.method + ' ' + path;
        seen.append(line);
        if (refused.contains(line)) {
            return Reply::json(
                200, QByteArrayLiteral("{\"code\":4003,\"msg\":\"无权操作\",\"data\":null}"));
        }
        if (line == "GET /conversations") {
            return hangList ? Reply::hang() : Reply::json(200, envelope(conversations));
        }
        if (line == "GET /favorites") {
            return Reply::json(200, envelope(favorites));
        }
        if (line == "GET /friends") {
            return Reply::json(200, envelope(friends));
        }
        if (line == "GET /friends/requests") {
            return Reply::json(200, envelope(requests));
        }
        if (line == "GET /moments/has-new") {
            return Reply::json(200, envelope(QJsonObject{{"has_new", false}}));
        }
        return Reply::json(200, envelope(QJsonValue()));
    }
    int count(const QByteArray &line) const { return int(seen.count(line)); }
};

}  // namespace convfake

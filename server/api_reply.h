#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>

// What a handler answers: normally the payload of the {"code","data","msg"}
// envelope; raw bytes for served files.
struct ApiReply {
    ApiReply() = default;
    ApiReply(QJsonValue d) : data(std::move(d)) {}  // NOLINT: payloads convert implicitly
    ApiReply(const QJsonObject &o) : data(o) {}     // NOLINT
    ApiReply(const QJsonArray &a) : data(a) {}      // NOLINT

    static ApiReply raw(QByteArray body, QByteArray contentType, int status = 200) {
        ApiReply r;
        r.isRaw = true;
        r.rawBody = std::move(body);
        r.contentType = std::move(contentType);
        r.status = status;
        return r;
    }

    void addHeader(const QByteArray &k, const QByteArray &v) { headers.append(qMakePair(k, v)); }

    QJsonValue data;
    int status = 200;
    bool isRaw = false;
    QByteArray rawBody;
    QByteArray contentType;
    qint64 headLength = -1;  // the length a HEAD answer announces
    QList<QPair<QByteArray, QByteArray>> headers;
};

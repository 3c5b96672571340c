#include "request_size_guard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace {
constexpr qsizetype kMaxHead = qsizetype(64) * 1024;
}

RequestSizeGuard::RequestSizeGuard(QTcpSocket *socket, RequestLimits limits)
    : QObject(socket), socket_(socket), limits_(std::move(limits)) {
    connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::onReadyRead);
}

RequestSizeGuard::~RequestSizeGuard() {
    release();
}

void RequestSizeGuard::release() {
    *limits_.anonymousBuffered -= reserved_;
    reserved_ = 0;
}

qint64 RequestSizeGuard::limitFor(const QByteArray &head, bool *anonymous) const {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
    QByteArray path = requestLine.value(1);
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const bool upload = path.startsWith("/api/v1/upload/");
    QByteArray authorization;
    for (const QByteArray &line : head.mid(lineEnd + 2).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    *anonymous = !limits_.signedIn || !limits_.signedIn(authorization);
    // No route that takes an anonymous request needs more than a JSON body.
    return upload && !*anonymous ? limits_.uploadBody : limits_.jsonBody;
}

void RequestSizeGuard::onReadyRead() {
    if (rejected_) {
        // New bytes after a deferred refusal: refuse now, before the parser reads them.
        if (pendingRefusal_)
            std::exchange(pendingRefusal_, nullptr)();
        return;
    }
    // Only what arrived since the last call: the parser has read (in its open
    // transaction) everything before.
    QByteArray data = socket_->peek(socket_->bytesAvailable());
    const qsizetype arrived = data.size();
    while (!data.isEmpty() && !rejected_) {
        if (bodyLeft_ > 0) {
            const qint64 take = qMin<qint64>(bodyLeft_, data.size());
            bodyLeft_ -= take;
            data.remove(0, take);
            if (bodyLeft_ == 0)
                release();  // complete: the parser hands it to its handler now
            continue;
        }
        head_ += data;
        data.clear();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0 ? head_.size() > kMaxHead : end > kMaxHead) {
            refuse(arrived, 431, "Request Header Fields Too Large", QStringLiteral("请求头过大"));
            return;
        }
        if (end < 0)
            return;
        qint64 length = 0;
        bool chunked = false;
        for (const QByteArray &line : head_.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-length")
                length = value.toLongLong();
            if (key == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
        }
        if (chunked) {
            refuse(arrived, 411, "Length Required", QStringLiteral("请求需要 Content-Length"));
            return;
        }
        bool anonymous = true;
        const qint64 limit = limitFor(head_.left(end), &anonymous);
        const qint64 unread = qMax<qint64>(0, length - (head_.size() - end - 4));
        if (length > limit || length < 0) {
            refuse(arrived, 413, "Payload Too Large", QStringLiteral("请求内容过大"), unread);
            return;
        }
        if (anonymous && length > 0) {
            if (*limits_.anonymousBuffered + length > limits_.anonymousTotal) {
                refuse(arrived, 503, "Service Unavailable",
                       QStringLiteral("服务器繁忙，请稍后再试"), unread);
                return;
            }
            reserved_ = length;
            *limits_.anonymousBuffered += length;
        }
        data = head_.mid(end + 4);
        head_.clear();
        bodyLeft_ = length;
        if (bodyLeft_ == 0)
            release();
    }
}

void RequestSizeGuard::refuse(qsizetype arrived, int status, const QByteArray &reason,
                              const QString &msg, qint64 drain) {
    // head_ starts with the refused request; anything that came before it in
    // this read belongs to whole requests the parser has not seen yet (with no
    // transaction open, no earlier request is half read). Those are answered
    // first: the parser gets only their bytes, and the refusal follows them.
    const qsizetype before = arrived - head_.size();
    if (before <= 0 || socket_->isTransactionStarted()) {
        reject(status, reason, msg, drain);
        return;
    }
    rejected_ = true;
    release();
    const QByteArray all = socket_->readAll();
    for (qsizetype i = qMin(before, all.size()) - 1; i >= 0; --i)
        socket_->ungetChar(all.at(i));
    pendingRefusal_ = [this, status, reason, msg, drain] { reject(status, reason, msg, drain); };
    QTimer::singleShot(0, this, [this] {
        if (pendingRefusal_)
            std::exchange(pendingRefusal_, nullptr)();
    });
}

void RequestSizeGuard::reject(int status, const QByteArray &reason, const QString &msg,
                              qint64 drain) {
    rejected_ = true;
    release();
    // The parser gives up on this connection; from here on the guard reads it.
    QObject::disconnect(socket_, &QTcpSocket::readyRead, nullptr, nullptr);
    if (socket_->isTransactionStarted())
        socket_->commitTransaction();
    socket_->readAll();
    const QByteArray body =
        QJsonDocument(QJsonObject{{"code", status}, {"data", QJsonValue::Null}, {"msg", msg}})
            .toJson(QJsonDocument::Compact);
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                   "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket_->flush();
    // Small leftovers are drained; a client announcing gigabytes is cut off.
    if (drain > 0 && drain <= qMax<qint64>(4 * limits_.uploadBody, 256LL << 20)) {
        drainLeft_ = drain;
        connect(socket_, &QTcpSocket::readyRead, this, &RequestSizeGuard::onDrain);
        return;
    }
    socket_->disconnectFromHost();
}

void RequestSizeGuard::onDrain() {
    drainLeft_ -= socket_->readAll().size();
    if (drainLeft_ <= 0)
        socket_->disconnectFromHost();
}

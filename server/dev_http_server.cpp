#include "dev_http_server.h"

#include "api_error.h"
#include "request_path.h"
#include "server_context.h"
#include "session_auth.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <cstdio>

namespace {

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 426:
            return "Upgrade Required";
        case 429:
            return "Too Many Requests";
        default:
            return status >= 500 ? "Internal Server Error" : "Error";
    }
}

QString methodName(QHttpServerRequest::Method m) {
    switch (m) {
        case QHttpServerRequest::Method::Get:
            return QStringLiteral("GET");
        case QHttpServerRequest::Method::Post:
            return QStringLiteral("POST");
        case QHttpServerRequest::Method::Put:
            return QStringLiteral("PUT");
        case QHttpServerRequest::Method::Patch:
            return QStringLiteral("PATCH");
        case QHttpServerRequest::Method::Delete:
            return QStringLiteral("DELETE");
        case QHttpServerRequest::Method::Head:
            return QStringLiteral("HEAD");
        case QHttpServerRequest::Method::Options:
            return QStringLiteral("OPTIONS");
        default:
            return QStringLiteral("OTHER");
    }
}

ApiReply errorReply(int status, int code, const QString &msg) {
    ApiReply r(QJsonValue::Null);
    r.status = status;
    r.isRaw = true;
    r.contentType = "application/json; charset=utf-8";
    r.rawBody = QJsonDocument(QJsonObject{{"code", code}, {"data", QJsonValue::Null}, {"msg", msg}})
                    .toJson(QJsonDocument::Compact);
    return r;
}

QByteArray mimeFor(const QString &ext) {
    static const QHash<QString, QByteArray> m{{"png", "image/png"},
                                              {"jpg", "image/jpeg"},
                                              {"jpeg", "image/jpeg"},
                                              {"gif", "image/gif"},
                                              {"webp", "image/webp"},
                                              {"bmp", "image/bmp"},
                                              {"m4a", "audio/mp4"},
                                              {"aac", "audio/aac"},
                                              {"mp3", "audio/mpeg"},
                                              {"ogg", "audio/ogg"},
                                              {"opus", "audio/ogg"},
                                              {"wav", "audio/wav"},
                                              {"mp4", "video/mp4"},
                                              {"mov", "video/quicktime"},
                                              {"webm", "video/webm"},
                                              {"pdf", "application/pdf"},
                                              {"txt", "text/plain; charset=utf-8"}};
    return m.value(ext, "application/octet-stream");
}

}  // namespace

DevHttpServer::DevHttpServer(ServerContext &ctx, QObject *parent)
    : QAbstractHttpServer(parent), ctx_(ctx) {}

void DevHttpServer::route(const char *method, const QString &pattern, Handler h, Access access) {
    routes_.push_back({QString::fromLatin1(method),
                       pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(h), access});
}

bool DevHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const QStringList segs = RequestPath::split(request.url());
    if (segs.size() == 1 && segs[0] == QLatin1String("ws")) {
        const bool upgrade =
            request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        if (!upgrade) {
            write(socket, request, errorReply(426, 426, QStringLiteral("需要 WebSocket 连接")));
            return true;
        }
        // Answering nothing lets the upgrade go on; a refused token gets its
        // status from missingHandler instead.
        const auto auth = SessionAuth::check(
            ctx_, request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        return auth.ok();
    }
    ApiReply reply;
    try {
        if (!segs.isEmpty() && segs[0] == QLatin1String("uploads")) {
            reply = serveUpload(request, segs);
        } else if (segs.size() >= 2 && segs[0] == QLatin1String("api") &&
                   segs[1] == QLatin1String("v1")) {
            reply = dispatch(request, segs.mid(2), false);
        } else if (!segs.isEmpty() && segs[0] == QLatin1String("admin")) {
            reply = dispatch(request, segs, true);
        } else {
            throw ApiError::notFound(QStringLiteral("接口不存在"));
        }
    } catch (const ApiError &e) {
        reply = errorReply(e.status, e.code, e.msg);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[server] internal error: %s\n", e.what());
        reply = errorReply(500, 500, QStringLiteral("服务器内部错误"));
    }
    write(socket, request, reply);
    return true;
}

void DevHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    const auto auth = SessionAuth::check(
        ctx_, request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
    if (!auth.ok()) {
        write(socket, request, errorReply(auth.status, auth.code, auth.msg));
        return;
    }
    write(socket, request, errorReply(404, 404, QStringLiteral("接口不存在")));
}

ApiReply DevHttpServer::dispatch(const QHttpServerRequest &request, const QStringList &segs,
                                 bool admin) {
    const QString method = methodName(request.method());
    const Route *found = nullptr;
    bool pathMatched = false;
    int bestLiterals = -1;
    ApiRequest req;
    // The most specific pattern wins: "/moments/feed" before "/moments/:id".
    for (const Route &r : routes_) {
        if ((r.access == Access::Admin) != admin || r.pattern.size() != segs.size())
            continue;
        QHash<QString, QString> params;
        bool ok = true;
        int literals = 0;
        for (int i = 0; i < segs.size() && ok; ++i) {
            if (r.pattern[i].startsWith(QLatin1Char(':'))) {
                params.insert(r.pattern[i].mid(1), segs[i]);
            } else {
                ok = r.pattern[i] == segs[i];
                ++literals;
            }
        }
        if (!ok)
            continue;
        pathMatched = true;
        if (r.method != method || literals <= bestLiterals)
            continue;
        found = &r;
        bestLiterals = literals;
        req.params = std::move(params);
    }
    if (!found) {
        if (pathMatched)
            throw ApiError(405, 405, QStringLiteral("不支持的请求方法"));
        throw ApiError::notFound(QStringLiteral("接口不存在"));
    }
    req.method = method;
    req.segments = segs;
    req.query = request.query();
    req.body = request.body();
    req.contentType = request.value("content-type");
    req.peer = request.remoteAddress();
    const bool isUpload = !segs.isEmpty() && segs[0] == QLatin1String("upload");
    if (req.body.size() >
        (isUpload ? ctx_.opts.maxUploadBytes + (64 << 10) : ctx_.opts.maxJsonBody))
        throw ApiError(413, 413, QStringLiteral("请求内容过大"));

    QString newToken;
    if (found->access == Access::Admin) {
        const QByteArray given = request.value("x-admin-secret");
        const QByteArray want = ctx_.adminSecret.toLatin1();
        bool same = given.size() == want.size();
        unsigned char diff = 0;
        for (int i = 0; same && i < want.size(); ++i)
            diff |= uchar(given[i]) ^ uchar(want[i]);
        if (!req.peer.isLoopback() || !same || diff != 0)
            throw ApiError::forbidden();
    } else if (found->access == Access::User) {
        const auto auth =
            SessionAuth::check(ctx_, SessionAuth::bearer(request.value("authorization")));
        if (!auth.ok())
            throw ApiError(auth.status, auth.code, auth.msg);
        req.userId = auth.userId;
        req.sessionId = auth.sessionId;
        newToken = auth.newToken;
    }
    ApiReply reply = found->handler(req);
    if (!newToken.isEmpty())
        reply.addHeader("x-new-token", newToken.toLatin1());
    return reply;
}

ApiReply DevHttpServer::serveUpload(const QHttpServerRequest &request, const QStringList &segs) {
    const auto m = request.method();
    if (m != QHttpServerRequest::Method::Get && m != QHttpServerRequest::Method::Head)
        throw ApiError(405, 405, QStringLiteral("不支持的请求方法"));
    const std::optional<QString> rel = RequestPath::uploadFile(segs);
    if (!rel)
        throw ApiError::notFound(QStringLiteral("文件不存在"));
    QFile f(ctx_.uploadsDir + QLatin1Char('/') + *rel);
    if (!f.open(QIODevice::ReadOnly))
        throw ApiError::notFound(QStringLiteral("文件不存在"));
    const qint64 size = f.size();
    const QString ext = segs[3].section(QLatin1Char('.'), 1);
    qint64 from = 0, to = size - 1;
    int status = 200;
    const QByteArray range = request.value("range").trimmed();
    if (range.startsWith("bytes=") && !range.contains(',')) {
        const QList<QByteArray> parts = range.mid(6).split('-');
        bool ok1 = false, ok2 = false;
        if (parts.size() == 2) {
            const qint64 a = parts[0].toLongLong(&ok1);
            const qint64 b = parts[1].isEmpty() ? size - 1 : parts[1].toLongLong(&ok2);
            if (parts[0].isEmpty() && !parts[1].isEmpty() && ok2) {
                from = qMax<qint64>(0, size - parts[1].toLongLong());
                to = size - 1;
                status = 206;
            } else if (ok1 && (parts[1].isEmpty() || ok2) && a <= b && a < size) {
                from = a;
                to = qMin(b, size - 1);
                status = 206;
            } else {
                ApiReply r = errorReply(416, 416, QStringLiteral("请求范围无效"));
                r.addHeader("content-range", "bytes */" + QByteArray::number(size));
                return r;
            }
        }
    }
    f.seek(from);
    ApiReply r =
        ApiReply::raw(m == QHttpServerRequest::Method::Head ? QByteArray() : f.read(to - from + 1),
                      mimeFor(ext), status);
    if (m == QHttpServerRequest::Method::Head)
        r.headLength = to - from + 1;
    r.addHeader("accept-ranges", "bytes");
    r.addHeader("x-content-type-options", "nosniff");
    r.addHeader("cache-control", "public, max-age=31536000, immutable");
    if (status == 206)
        r.addHeader("content-range", "bytes " + QByteArray::number(from) + '-' +
                                         QByteArray::number(to) + '/' + QByteArray::number(size));
    if (mimeFor(ext) == "application/octet-stream" || ext == QLatin1String("txt") ||
        ext == QLatin1String("pdf"))
        r.addHeader("content-disposition", "attachment");
    return r;
}

void DevHttpServer::write(QTcpSocket *socket, const QHttpServerRequest &request,
                          const ApiReply &reply) {
    QByteArray body, type;
    if (reply.isRaw) {
        body = reply.rawBody;
        type = reply.contentType;
    } else {
        body = QJsonDocument(QJsonObject{{"code", 0}, {"data", reply.data}, {"msg", "ok"}})
                   .toJson(QJsonDocument::Compact);
        type = "application/json; charset=utf-8";
    }
    QByteArray out;
    out.reserve(body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " +
           QByteArray::number(reply.headLength >= 0 ? reply.headLength : body.size()) + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    const bool close = request.value("connection").compare("close", Qt::CaseInsensitive) == 0;
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
}

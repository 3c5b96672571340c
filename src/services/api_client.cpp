#include "services/api_client.h"

#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/auth_event.h"
#include "services/token_store.h"
#include "services/trusted_ca.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

const QString kTimeoutMsg = QStringLiteral("网络超时，请检查网络后重试");
const QString kCertMsg = QStringLiteral("安全证书异常，请稍后重试");
const QString kNetworkMsg = QStringLiteral("网络异常，请稍后重试");
const QString kCancelledMsg = QStringLiteral("请求已取消");
const QString kConnectMsg = QStringLiteral("连接失败，请检查网络后重试");
const QString kTooLargeMsg = QStringLiteral("服务器返回的数据过大");
constexpr qint64 kBannedCode = 4031;
constexpr int kBannedStatus = 403;

QString queryString(const QVariantMap &query) {
    QString out;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        if (!out.isEmpty()) {
            out += QLatin1Char('&');
        }
        out += QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString()));
    }
    return out;
}

bool looksLikeJson(const QByteArray &contentType) {
    return contentType.isEmpty() || contentType.toLower().contains("json");
}

}  // namespace

ApiClient &ApiClient::instance() {
    static auto *client = new ApiClient;  // lives until the process ends
    return *client;
}

ApiClient::ApiClient() {
    resetForTests();
}

ApiClient::~ApiClient() = default;

ApiTimings &ApiClient::timings() {
    static ApiTimings t;
    return t;
}

QNetworkAccessManager &ApiClient::network() {
    TrustedCa::dropStaleConnections(*nam_, caGeneration_);
    return *nam_;
}

void ApiClient::resetForTests() {
    nam_ = std::make_unique<QNetworkAccessManager>();
    // Our own timers decide timeouts (they tell connect from receive).
    nam_->setTransferTimeout(0);
}

bool ApiClient::_hasDotSegment(const QString &path) {
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(part.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..")) {
            return true;
        }
    }
    return false;
}

QString ApiClient::seg(QStringView value) {
    // ':' and '@' are allowed in a segment and keep keys like "p2p:1:2"
    // readable; '/', '?', '#', '%' and the rest are encoded. A segment made
    // only of dots would still move up the path, so its dots are encoded too.
    QByteArray enc = QUrl::toPercentEncoding(value.toString(), ":@");
    if (!enc.isEmpty() && enc.count('.') == enc.size()) {
        enc.replace(".", "%2E");
    }
    return QString::fromLatin1(enc);
}

namespace {
QByteArray jsonBytes(const QJsonValue &body) {
    return QJsonDocument::fromVariant(body.toVariant()).toJson(QJsonDocument::Compact);
}
}  // namespace

// The request is built in a named local before it is awaited: g++ 12 destroys
// temporaries inside a co_await expression twice.
QCoro::Task<QJsonValue> ApiClient::get(QString path, QVariantMap query) {
    Request req;
    req.method = "GET";
    req.path = std::move(path);
    req.query = std::move(query);
    co_return co_await _call(std::move(req));
}

QCoro::Task<QJsonValue> ApiClient::post(QString path, std::optional<QJsonValue> body) {
    Request req;
    req.method = "POST";
    req.path = std::move(path);
    if (body) {
        req.jsonBody = jsonBytes(*body);
    }
    co_return co_await _call(std::move(req));
}

QCoro::Task<QJsonValue> ApiClient::put(QString path, QJsonValue body) {
    Request req;
    req.method = "PUT";
    req.path = std::move(path);
    req.jsonBody = jsonBytes(body);
    co_return co_await _call(std::move(req));
}

QCoro::Task<QJsonValue> ApiClient::patch(QString path, QJsonValue body) {
    Request req;
    req.method = "PATCH";
    req.path = std::move(path);
    req.jsonBody = jsonBytes(body);
    co_return co_await _call(std::move(req));
}

QCoro::Task<QJsonValue> ApiClient::del(QString path, QVariantMap query) {
    Request req;
    req.method = "DELETE";
    req.path = std::move(path);
    req.query = std::move(query);
    co_return co_await _call(std::move(req));
}

QCoro::Task<QJsonValue> ApiClient::upload(QString kind, QString filePath,
                                          QPointer<UploadControl> control) {
    Request req;
    req.method = "POST";
    req.path = QStringLiteral("/upload/") + seg(kind);
    req.uploadFile = std::move(filePath);
    req.control = control;
    co_return co_await _call(std::move(req));
}

QNetworkRequest ApiClient::_buildRequest(const Request &req) const {
    QUrl url(AppConfig::instance().restBase() + req.path, QUrl::TolerantMode);
    if (!req.query.isEmpty()) {
        url.setQuery(queryString(req.query), QUrl::TolerantMode);
    }
    QNetworkRequest nr(url);
    nr.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::NoLessSafeRedirectPolicy);
    // Request step: the token as it is at this moment, for every attempt.
    const auto &token = TokenStore::token();
    if (token && !token->isEmpty()) {
        nr.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    TrustedCa::apply(nr);
    return nr;
}

QNetworkReply *ApiClient::_sendOnce(const Request &req, QHttpMultiPart **multipart,
                                    QString *openError) {
    QNetworkRequest nr = _buildRequest(req);
    if (!req.uploadFile.isEmpty()) {
        auto file = std::make_unique<QFile>(req.uploadFile);
        if (!file->open(QIODevice::ReadOnly)) {
            *openError = file->errorString();
            return nullptr;
        }
        auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        const QString name = QFileInfo(req.uploadFile).fileName();
        // The file name goes into a quoted header value; quotes and line breaks
        // in it must not break out of that value.
        QString safeName = name;
        safeName.replace(QLatin1Char('"'), QLatin1Char('_'))
            .replace(QLatin1Char('\r'), QLatin1Char('_'))
            .replace(QLatin1Char('\n'), QLatin1Char('_'));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(safeName));
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       QMimeDatabase().mimeTypeForFile(req.uploadFile).name());
        part.setBodyDevice(file.get());
        file.release()->setParent(mp);
        mp->append(part);
        nr.setHeader(QNetworkRequest::ContentTypeHeader,
                     QByteArray(QByteArray("multipart/form-data; boundary=") + mp->boundary()));
        *multipart = mp;
        return network().post(nr, mp);
    }
    if (req.jsonBody) {
        return network().sendCustomRequest(nr, req.method, *req.jsonBody);
    }
    return network().sendCustomRequest(nr, req.method);
}

QCoro::Task<ApiClient::Outcome> ApiClient::_attempt(const Request &req) {
    QHttpMultiPart *multipart = nullptr;
    QString openError;
    QPointer<QNetworkReply> reply = _sendOnce(req, &multipart, &openError);
    if (!reply) {
        Outcome o;
        o.kind = FailureKind::other;
        o.message = openError;
        co_return o;
    }
    if (multipart) {
        multipart->setParent(reply);
    }

    // Phases: until the request is on the wire the connect timeout runs; then
    // the receive timeout runs, restarted by every byte that arrives.
    enum class Timeout { none, connect, receive };
    auto timedOut = std::make_shared<Timeout>(Timeout::none);
    auto sslFailed = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    const ApiTimings &t = timings();

    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    auto *receiveTimer = new QTimer(reply);
    receiveTimer->setSingleShot(true);
    QNetworkReply *r = reply;
    QObject::connect(connectTimer, &QTimer::timeout, r, [r, timedOut] {
        *timedOut = Timeout::connect;
        r->abort();
    });
    QObject::connect(receiveTimer, &QTimer::timeout, r, [r, timedOut] {
        *timedOut = Timeout::receive;
        r->abort();
    });
    auto connected = [connectTimer] { connectTimer->stop(); };
    auto startReceive = [connectTimer, receiveTimer, ms = t.receiveTimeoutMs] {
        connectTimer->stop();
        if (ms > 0) {
            receiveTimer->start(ms);
        }
    };
    QObject::connect(r, &QNetworkReply::encrypted, r, connected);
    QObject::connect(r, &QNetworkReply::uploadProgress, r,
                     [connected, control = req.control](qint64 sent, qint64 total) {
                         if (sent > 0) {
                             connected();
                         }
                         if (control) {
                             Q_EMIT control->progress(sent, total);
                         }
                     });
    QObject::connect(r, &QNetworkReply::requestSent, r, startReceive);
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, startReceive);
    QObject::connect(r, &QNetworkReply::readyRead, r, startReceive);
    QObject::connect(r, &QNetworkReply::sslErrors, r, [sslFailed] { *sslFailed = true; });
    // No answer we read is this large: a longer one is cut off while it
    // arrives (or refused from its declared length), never kept whole.
    const auto refuseLarge = [r, tooLarge](qint64 bytes) {
        if (bytes > kMaxReplyBytes && !*tooLarge) {
            *tooLarge = true;
            r->abort();
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, refuseLarge] {
        bool ok = false;
        const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        refuseLarge(ok ? declared : 0);
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, r,
                     [refuseLarge](qint64 received, qint64) { refuseLarge(received); });
    if (req.control) {
        QObject::connect(req.control, &UploadControl::cancelRequested, r, &QNetworkReply::abort);
    }
    if (t.connectTimeoutMs > 0) {
        connectTimer->start(t.connectTimeoutMs);
    }

    if (!r->isFinished()) {
        co_await qCoro(r, &QNetworkReply::finished);
    }
    connectTimer->stop();
    receiveTimer->stop();

    Outcome o;
    if (*tooLarge) {
        o.kind = FailureKind::tooLarge;
        o.message = QStringLiteral("reply too large");
    } else if (*timedOut != Timeout::none) {
        o.kind = *timedOut == Timeout::connect ? FailureKind::connectTimeout
                                               : FailureKind::receiveTimeout;
        o.message = QStringLiteral("timeout");
    } else {
        o = _classify(r, *sslFailed);
    }
    r->deleteLater();
    co_return o;
}

ApiClient::Outcome ApiClient::_classify(QNetworkReply *reply, bool sslFailed) {
    Outcome o;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    o.httpStatus = statusAttr.isValid() ? statusAttr.toInt() : 0;
    o.message = reply->errorString();

    if (o.httpStatus > 0) {
        const QByteArray raw = reply->readAll();
        const QByteArray contentType =
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        o.newToken = reply->rawHeader("x-new-token");
        QJsonParseError err{};
        const QJsonDocument doc =
            looksLikeJson(contentType) ? QJsonDocument::fromJson(raw, &err) : QJsonDocument();
        if (looksLikeJson(contentType) && err.error == QJsonParseError::NoError && !raw.isEmpty()) {
            o.bodyIsJson = true;
            o.body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        } else if (looksLikeJson(contentType) && !raw.isEmpty()) {
            // Scalars are valid JSON too: decode them through a wrapping array.
            const QJsonDocument wrapped =
                QJsonDocument::fromJson(QByteArray("[") + raw + QByteArray("]"), &err);
            if (err.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
                o.bodyIsJson = true;
                o.body = wrapped.array().first();
            } else {
                o.body = QString::fromUtf8(raw);
            }
        } else if (raw.isEmpty()) {
            o.body = QJsonValue(QJsonValue::Null);
        } else {
            o.body = QString::fromUtf8(raw);
        }
        if (o.httpStatus >= 200 && o.httpStatus <= 299 &&
            reply->error() == QNetworkReply::NoError) {
            o.ok = true;
            return o;
        }
        if (o.httpStatus < 200 || o.httpStatus > 299) {
            o.hasResponse = true;
            o.kind = FailureKind::badResponse;
            return o;
        }
    }

    const auto err = reply->error();
    if (sslFailed || err == QNetworkReply::SslHandshakeFailedError) {
        o.kind = FailureKind::badCertificate;
        return o;
    }
    switch (err) {
        case QNetworkReply::OperationCanceledError:
            o.kind = FailureKind::cancelled;
            return o;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            o.kind = FailureKind::connectionError;
            return o;
        default:
            break;
    }
    if (err == QNetworkReply::UnknownNetworkError &&
        o.message.contains(QLatin1String("unreachable"), Qt::CaseInsensitive)) {
        o.kind = FailureKind::connectionError;
        return o;
    }
    o.kind = FailureKind::other;
    // Errors below 100 come from the socket (closed, reset, timed out ...).
    o.socketError =
        err > QNetworkReply::NoError && err < QNetworkReply::ProxyConnectionRefusedError;
    return o;
}

bool ApiClient::_shouldRetry(const Request &req, const Outcome &o) {
    if (o.hasResponse) {
        return false;
    }
    const QByteArray method = req.method.toUpper();
    const bool idempotentRead = method == "GET" || method == "HEAD";
    switch (o.kind) {
        case FailureKind::connectTimeout:
        case FailureKind::connectionError:
            return true;
        case FailureKind::sendTimeout:
        case FailureKind::receiveTimeout:
            return idempotentRead;
        case FailureKind::badCertificate:
        case FailureKind::badResponse:
        case FailureKind::cancelled:
        case FailureKind::tooLarge:
            return false;
        case FailureKind::other: {
            if (o.socketError) {
                return true;
            }
            const QString m = o.message.toLower();
            return m.contains(QLatin1String("reset")) || m.contains(QLatin1String("closed"));
        }
    }
    return false;
}

void ApiClient::_responseStep(const Outcome &o) {
    if (!o.newToken.isEmpty()) {
        // The in-memory token changes at once; the write is not awaited.
        startDetached(TokenStore::save(QString::fromUtf8(o.newToken)), "[api] ");
    }
}

void ApiClient::_errorStep(const Outcome &o) {
    if (o.hasResponse && o.httpStatus == kBannedStatus && o.body.isObject()) {
        const QJsonObject body = o.body.toObject();
        if (json::isInteger(body.value(QLatin1String("code"))) &&
            json::integer(body.value(QLatin1String("code"))) == kBannedCode) {
            startDetached(TokenStore::clear(), "[api] ");
            AuthEvent::emitEvent(AuthEventKind::banned,
                                 json::optText(body, u"msg").value_or(QString()));
        }
    }
}

QJsonValue ApiClient::_unwrap(const Outcome &o) {
    auto codeOf = [](const QJsonObject &body, qint64 fallback) {
        const QJsonValue c = body.value(QLatin1String("code"));
        return json::isInteger(c) ? json::integer(c) : fallback;
    };
    if (o.ok) {
        if (!o.body.isObject()) {
            return o.body;
        }
        const QJsonObject body = o.body.toObject();
        const QJsonValue code = body.value(QLatin1String("code"));
        if (json::isInteger(code) && json::integer(code) == 0) {
            const QJsonValue data = body.value(QLatin1String("data"));
            return data.isUndefined() ? QJsonValue(QJsonValue::Null) : data;
        }
        throw ApiException(codeOf(body, -1),
                           json::optText(body, u"msg").value_or(QStringLiteral("unknown error")));
    }
    if (o.hasResponse && o.body.isObject()) {
        const QJsonObject body = o.body.toObject();
        const qint64 code = codeOf(body, o.httpStatus > 0 ? o.httpStatus : -1);
        QString msg = json::optText(body, u"msg").value_or(o.message);
        if (msg.isEmpty()) {
            msg = QStringLiteral("request failed");
        }
        throw ApiException(code, msg);
    }
    switch (o.kind) {
        case FailureKind::connectTimeout:
        case FailureKind::sendTimeout:
        case FailureKind::receiveTimeout:
            throw ApiException(-1, kTimeoutMsg, false);
        case FailureKind::badCertificate:
            throw ApiException(-1, kCertMsg);
        case FailureKind::cancelled:
            throw ApiException(-1, kCancelledMsg);
        case FailureKind::connectionError:
            throw ApiException(-1, kConnectMsg, false);
        case FailureKind::tooLarge:
            throw ApiException(-1, kTooLargeMsg);
        case FailureKind::badResponse:
        case FailureKind::other:
            break;
    }
    throw ApiException(-1, kNetworkMsg, o.hasResponse);
}

QCoro::Task<QJsonValue> ApiClient::_call(Request req) {
    // QUrl turns "%2E" back into "." and the network layer then resolves dot
    // segments, so an id of "." or ".." would move up the path however it is
    // encoded. Such a path is refused before anything is sent.
    if (_hasDotSegment(req.path)) {
        throw ApiException(-1, QStringLiteral("请求地址无效"));
    }
    for (;;) {
        const Outcome o = co_await _attempt(req);
        if (o.ok) {
            _responseStep(o);
            co_return _unwrap(o);
        }
        _errorStep(o);
        if (!_shouldRetry(req, o) || req.retryAttempt >= timings().maxRetries) {
            co_return _unwrap(o);
        }
        const int wait = timings().retryBaseMs * (1 << req.retryAttempt);
        ++req.retryAttempt;
        co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
    }
}

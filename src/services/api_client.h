#pragma once

#include <qcoro/qcorotask.h>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QHttpMultiPart;

// Waits and limits of the REST client; tests shorten them.
struct ApiTimings {
    int connectTimeoutMs = 30'000;
    int receiveTimeoutMs = 30'000;  // without a byte from the server
    int retryBaseMs = 300;          // 300, 600, 1200 ms before the three retries
    int maxRetries = 3;
};

// Lets a caller follow an upload and stop it. Cancelling makes the call fail
// with "请求已取消".
class UploadControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel() { Q_EMIT cancelRequested(); }

Q_SIGNALS:
    void progress(qint64 sent, qint64 total);
    void cancelRequested();
};

// The one gateway to the server's REST interface. Every call completes with
// the envelope's "data" (or the bare body when the answer is not an object)
// or throws ApiException with a Chinese message.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // The largest answer read: the longest lists the server gives (10,000
    // conversations, a page of history) stay well under it.
    static constexpr qint64 kMaxReplyBytes = 32LL << 20;

    static ApiClient &instance();

    QCoro::Task<QJsonValue> get(QString path, QVariantMap query = {});
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonValue> body = std::nullopt);
    QCoro::Task<QJsonValue> put(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> del(QString path, QVariantMap query = {});
    // POST "/upload/<kind>" as multipart/form-data, one part "file".
    QCoro::Task<QJsonValue> upload(QString kind, QString filePath,
                                   QPointer<UploadControl> control = nullptr);

    // Percent-encodes one path segment taken from data (an id, a conversation
    // key), so that no value can change which path is requested.
    static QString seg(QStringView value);

    static ApiTimings &timings();
    // The shared network manager; connections opened before the trusted CA
    // set changed are dropped first.
    QNetworkAccessManager &network();
    // Drops connections (tests, settings change).
    void resetForTests();

public:
    ~ApiClient() override;

private:
    ApiClient();

    enum class FailureKind {
        connectTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        tooLarge,
        other,
    };

    struct Request {
        QByteArray method;
        QString path;
        QVariantMap query;
        std::optional<QByteArray> jsonBody;
        QString uploadFile;  // non-empty for upload()
        QPointer<UploadControl> control;
        int retryAttempt = 0;  // travels with the request across retries
    };

    struct Outcome {
        bool ok = false;
        int httpStatus = 0;
        QJsonValue body;  // decoded JSON, or the text
        bool bodyIsJson = false;
        QByteArray newToken;
        FailureKind kind = FailureKind::other;
        bool hasResponse = false;
        bool socketError = false;
        QString message;
    };

    QCoro::Task<QJsonValue> _call(Request req);
    QCoro::Task<Outcome> _attempt(const Request &req);
    QNetworkReply *_sendOnce(const Request &req, QHttpMultiPart **multipart, QString *openError);
    QNetworkRequest _buildRequest(const Request &req) const;
    void _responseStep(const Outcome &o);
    void _errorStep(const Outcome &o);
    static bool _shouldRetry(const Request &req, const Outcome &o);
    static QJsonValue _unwrap(const Outcome &o);
    static bool _hasDotSegment(const QString &path);
    static Outcome _classify(QNetworkReply *reply, bool sslFailed);

    std::unique_ptr<QNetworkAccessManager> nam_;
    quint64 caGeneration_ = 0;
};

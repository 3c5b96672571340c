#pragma once

#include <QString>
#include <exception>

// A refused request: the HTTP status, the envelope's code and the Chinese message
// shown to the user. Thrown by handlers, turned into the envelope by the server.
class ApiError : public std::exception {
public:
    ApiError(int status, int code, QString msg) : status(status), code(code), msg(std::move(msg)) {}
    const char *what() const noexcept override { return "ApiError"; }

    static ApiError badRequest(const QString &msg = QStringLiteral("请求参数错误")) {
        return {400, 400, msg};
    }
    static ApiError forbidden(const QString &msg = QStringLiteral("无权进行此操作")) {
        return {403, 403, msg};
    }
    static ApiError notFound(const QString &msg = QStringLiteral("内容不存在")) {
        return {404, 404, msg};
    }
    static ApiError conflict(const QString &msg) { return {409, 409, msg}; }

    int status;
    int code;
    QString msg;
};

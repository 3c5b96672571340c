#pragma once

#include <QString>
#include <exception>
#include <string>

// The one error of server calls: `code` is the server's code, else the HTTP
// status, else -1; `msg` is Chinese text fit to show the user.
class ApiException : public std::exception {
public:
    ApiException(qint64 code, QString msg);

    qint64 code() const noexcept { return code_; }
    const QString &msg() const noexcept { return msg_; }
    // "ApiException(<code>, <msg>)"
    QString toString() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    qint64 code_;
    QString msg_;
    std::string what_;
};

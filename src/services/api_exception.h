#pragma once

#include <QString>
#include <exception>
#include <string>

// The one error of server calls: `code` is the server's code, else the HTTP
// status, else -1; `msg` is Chinese text fit to show the user.
class ApiException : public std::exception {
public:
    // `answered` is false when no answer came at all (no connection, a
    // time-out): the request may be repeated once the network is back.
    ApiException(qint64 code, QString msg, bool answered = true);

    qint64 code() const noexcept { return code_; }
    const QString &msg() const noexcept { return msg_; }
    bool answered() const noexcept { return answered_; }
    // "ApiException(<code>, <msg>)"
    QString toString() const;
    const char *what() const noexcept override { return what_.c_str(); }

    // The text to show for any failure: `msg` of an ApiException, else what().
    static QString textOf(const std::exception &e);
    // True when `e` says the server was not reached.
    static bool isUnanswered(const std::exception &e);

private:
    qint64 code_;
    QString msg_;
    std::string what_;
    bool answered_ = true;
};

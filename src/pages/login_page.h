#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

class AuthState;
class BusyButton;
class LineField;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Router;

// Waits of the sign-in screen; tests shorten the tick.
struct LoginTimings {
    int countdownTickMs = 1000;
    int countdownSeconds = 60;  // until a code may be requested again
};

// "/login": mainland mobile number and a six-digit SMS code; an unknown
// number is registered by the same step.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    LoginPage(Router &router, AuthState &auth, QWidget *parent = nullptr);

    static LoginTimings &timings();
    // "^1[3-9]\d{9}$" on the trimmed text.
    static bool isValidPhone(const QString &phone);

    bool codeSent() const { return codeSent_; }
    bool sending() const { return sending_; }
    bool verifying() const { return verifying_; }
    int countdown() const { return countdown_; }
    std::optional<QString> error() const { return error_; }

private:
    QCoro::Task<> _requestCode();
    QCoro::Task<> _signIn();
    void _startCountdown();
    void _changeNumber();
    void _setError(std::optional<QString> error);
    void _refresh();

    Router &router_;
    AuthState &auth_;

    bool codeSent_ = false;
    bool sending_ = false;
    bool verifying_ = false;
    int countdown_ = 0;
    std::optional<QString> error_;
    QTimer countdownTimer_;

    QLabel *hint_;
    LineField *phoneField_;
    QLineEdit *phone_;
    QToolButton *editPhone_;
    BusyButton *sendCode_;
    QWidget *codeBlock_;
    LineField *codeField_;
    QLineEdit *code_;
    QPushButton *resend_;
    BusyButton *submit_;
    QLabel *errorLabel_;
};

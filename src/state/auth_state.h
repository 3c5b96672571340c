#pragma once

#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The observable session: start-up check, sign-in, profile fields, onboarding
// and sign-out. Screens and the navigation guard listen to changed().
class AuthState : public QObject {
    Q_OBJECT
public:
    explicit AuthState(QObject *parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<QString> &id() const { return id_; }
    const std::optional<QString> &xid() const { return xid_; }
    const std::optional<QString> &nickname() const { return nickname_; }
    const std::optional<QString> &avatarUrl() const { return avatarUrl_; }
    const std::optional<QString> &signature() const { return signature_; }
    const std::optional<QDateTime> &xidChangedAt() const { return xidChangedAt_; }
    bool needsOnboarding() const { return needsOnboarding_; }

    // The token is the truth: signed in while it is present and not empty.
    bool isLoggedIn() const;
    std::optional<int> xidChangeDaysLeft() const;
    bool canChangeXid() const;

    QCoro::Task<> bootstrap();
    // Asks the server to text a sign-in code to `phone`.
    QCoro::Task<> sendSmsCode(QString phone);
    QCoro::Task<> loginSms(QString phone, QString code);
    QCoro::Task<> refreshMe();
    QCoro::Task<> changeXid(QString newXid);
    QCoro::Task<> completeOnboarding();
    QCoro::Task<> logout();

    // The clock behind xidChangeDaysLeft and changeXid (tests pin it).
    void setClockForTests(std::function<QDateTime()> now);

Q_SIGNALS:
    void changed();
    // The server blocked the account: the session has ended and `message`
    // (the server's text) is for a notice.
    void bannedNotice(const QString &message);

private:
    void _applyUser(const UserRecord &user);
    void _restoreSavedProfile();
    QString _onboardingKey() const;
    QString _onboardingKey(const QString &userId) const;
    // Opens the realtime channel and registers for pushes, without waiting.
    void _startSession();
    void _clearProfile();
    void _onBanned(const QString &message);
    QDateTime _now() const;

    bool loading_ = true;
    std::optional<QString> id_;
    std::optional<QString> xid_;
    std::optional<QString> nickname_;
    std::optional<QString> avatarUrl_;
    std::optional<QString> signature_;
    std::optional<QDateTime> xidChangedAt_;
    bool needsOnboarding_ = false;
    std::function<QDateTime()> now_;
};

#pragma once

#include "models/user_record.h"
#include "widgets/sheet.h"

#include <optional>

class QLabel;
class QStackedWidget;
class ProgressRing;

// The small card of another user that the desktop chat opens from an avatar
// or a contact card: picture, nickname, ID and signature.
class UserCardDialog : public Sheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kAvatarRadius = 36;

    explicit UserCardDialog(QString userId, QWidget *parent = nullptr);
    // Opens the card as a sheet over `parent`'s window; it deletes itself.
    static UserCardDialog *openFor(QWidget *parent, const QString &userId);

    bool loading() const { return loading_; }
    const std::optional<UserRecord> &user() const { return user_; }
    QString shownName() const;
    QString shownXid() const;
    QString shownSignature() const;

Q_SIGNALS:
    void loaded();

private:
    void _apply(const std::optional<UserRecord> &user);

    QString userId_;
    bool loading_ = true;
    std::optional<UserRecord> user_;
    QStackedWidget *stack_ = nullptr;
    QWidget *avatar_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *xid_ = nullptr;
    QLabel *signature_ = nullptr;
};

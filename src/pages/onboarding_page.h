#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AuthState;
class BusyButton;
class QLabel;
class QLineEdit;
class Router;

// The round "upload avatar" control: the chosen picture or a person icon,
// with a camera badge at its lower right.
class OnboardingAvatarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnboardingAvatarButton(QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    bool hasPicture() const { return !picture_.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
};

// "/onboarding": a newly registered user picks a nickname (and may upload an
// avatar) before the main window. There is no way back from it.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxNickname = 32;  // user-perceived characters
    static constexpr int kPickQuality = 80;

    // Lets the user choose one picture; the path of the chosen file, nullopt
    // when cancelled. Throws std::exception when the picker fails.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

    OnboardingPage(Router &router, AuthState &auth, QWidget *parent = nullptr);

    // The file dialog's filter: every picture format that can be read.
    static QStringList pictureFilters();

    // A file dialog unless replaced (tests).
    static void setImagePicker(ImagePicker picker);

    // 1 to 32 characters after trimming, and nothing being submitted.
    bool canSubmit() const;
    bool submitting() const { return submitting_; }
    std::optional<QString> avatarPath() const { return avatarPath_; }
    std::optional<QString> error() const { return error_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _pickAvatar();
    QCoro::Task<> _submit();
    void _refresh();

    Router &router_;
    AuthState &auth_;
    std::optional<QString> avatarPath_;
    bool submitting_ = false;
    std::optional<QString> error_;

    OnboardingAvatarButton *avatar_;
    QLineEdit *nickname_;
    QLabel *errorLabel_;
    BusyButton *submit_;
};

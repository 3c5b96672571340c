#pragma once

#include "widgets/settings_rows.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

class Avatar;
class AuthState;
class AvatarCropView;
class ProfileEditor;
class QLabel;
class QPushButton;
class QStackedWidget;
class Router;
class UploadControl;

// "/me/edit" ("个人信息"): the signed-in user's avatar, nickname, 汀语号 and
// signature. A new avatar is cropped to a square here, then uploaded with its
// progress showing; every saved change shows at once here and in the shell
// (the session re-reads the profile).
class EditProfilePage : public SettingsPageFrame {
    Q_OBJECT
public:
    EditProfilePage(Router *router, AuthState &auth, QWidget *parent = nullptr);

    ProfileEditor *editor() const { return editor_; }
    SettingsRow *avatarRow() const { return avatarRow_; }
    SettingsRow *nicknameRow() const { return nicknameRow_; }
    SettingsRow *xidRow() const { return xidRow_; }
    SettingsRow *signatureRow() const { return signatureRow_; }
    AvatarCropView *cropView() const { return crop_; }
    bool cropping() const;
    // The upload's progress text ("37%") while uploading.
    QString progressText() const;

    QCoro::Task<> editAvatar();
    QCoro::Task<> editNickname();
    QCoro::Task<> editSignature();
    QCoro::Task<> editXid();
    // "使用" of the crop view: uploads the framed square.
    QCoro::Task<> useCrop();
    void cancelCrop();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _rebuild();
    void _syncUploading();
    void _onProgress(qint64 sent, qint64 total);

    AuthState &auth_;
    ProfileEditor *editor_;
    SettingsGroup *rows_ = nullptr;
    QWidget *cropBox_ = nullptr;
    AvatarCropView *crop_ = nullptr;
    QPushButton *useCrop_ = nullptr;
    SettingsRow *avatarRow_ = nullptr;
    SettingsRow *nicknameRow_ = nullptr;
    SettingsRow *xidRow_ = nullptr;
    SettingsRow *signatureRow_ = nullptr;
    QStackedWidget *avatarSlot_ = nullptr;
    Avatar *avatar_ = nullptr;
    QLabel *progress_ = nullptr;
};

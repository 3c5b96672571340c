#include "pages/edit_profile_page.h"

#include "pages/settings_page.h"
#include "platform/app_paths.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/permission_helper.h"
#include "services/upload_service.h"
#include "state/auth_state.h"
#include "state/profile_editor.h"
#include "theme/app_style.h"
#include "theme/settings_theme.h"
#include "utils/async.h"
#include "widgets/avatar.h"
#include "widgets/avatar_crop_view.h"
#include "widgets/input_sheet.h"
#include "widgets/notice.h"
#include "widgets/picture_picker.h"
#include "widgets/progress_ring.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace S = SettingsTheme;

namespace {

constexpr int kJpegQuality = 85;
constexpr int kLargestSide = 2048;  // bigger pictures are scaled down before cropping
constexpr int kSignatureMax = 100;

// Reads the picture upright and no larger than needed for cropping.
QImage readPicture(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qMax(size.width(), size.height()) > kLargestSide) {
        reader.setScaledSize(size.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error(reader.errorString().toStdString());
    }
    return image;
}

QString failureText(const std::exception &e) {
    return ApiException::textOf(e);
}

}  // namespace

EditProfilePage::EditProfilePage(Router *router, AuthState &auth, QWidget *parent)
    : SettingsPageFrame(QStringLiteral("个人信息"), parent)
    , auth_(auth)
    , editor_(new ProfileEditor(auth, this)) {
    setObjectName(QStringLiteral("editProfilePage"));
    closeOnBack(this, router);

    rows_ = new SettingsGroup;
    avatarRow_ = new SettingsRow(QStringLiteral("头像"));
    avatarRow_->setObjectName(QStringLiteral("avatarRow"));
    avatarRow_->setMinimumHeight(S::profileRowHeight);
    avatarSlot_ = new QStackedWidget;
    avatarSlot_->setFixedSize(S::profileAvatar + 24, S::profileAvatar);
    avatar_ = new Avatar(QString(), QString(), S::profileAvatar);
    avatar_->setObjectName(QStringLiteral("profileAvatar"));
    auto *avatarBox = new QWidget;
    auto *avatarLine = new QHBoxLayout(avatarBox);
    avatarLine->setContentsMargins(0, 0, 0, 0);
    avatarLine->addStretch(1);
    avatarLine->addWidget(avatar_);
    avatarSlot_->addWidget(avatarBox);
    auto *busy = new QWidget;
    auto *busyLine = new QHBoxLayout(busy);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->setSpacing(4);
    busyLine->addStretch(1);
    busyLine->addWidget(new ProgressRing(busy, AppTheme::light.accent));
    progress_ = new QLabel;
    progress_->setObjectName(QStringLiteral("uploadProgress"));
    AppStyle::setTextStyle(progress_, S::value);
    busyLine->addWidget(progress_);
    avatarSlot_->addWidget(busy);
    avatarRow_->setTrailing(avatarSlot_);
    connect(avatarRow_, &SettingsRow::activated, this,
            [this] { startDetached(editAvatar(), "[profile] "); });
    rows_->addRow(avatarRow_);

    nicknameRow_ = new SettingsRow(QStringLiteral("昵称"));
    nicknameRow_->setObjectName(QStringLiteral("nicknameRow"));
    connect(nicknameRow_, &SettingsRow::activated, this,
            [this] { startDetached(editNickname(), "[profile] "); });
    rows_->addRow(nicknameRow_);
    xidRow_ = new SettingsRow(QStringLiteral("汀语号"));
    xidRow_->setObjectName(QStringLiteral("xidRow"));
    connect(xidRow_, &SettingsRow::activated, this,
            [this] { startDetached(editXid(), "[profile] "); });
    rows_->addRow(xidRow_);
    signatureRow_ = new SettingsRow(QStringLiteral("个性签名"));
    signatureRow_->setObjectName(QStringLiteral("signatureRow"));
    connect(signatureRow_, &SettingsRow::activated, this,
            [this] { startDetached(editSignature(), "[profile] "); });
    rows_->addRow(signatureRow_);
    addGroup(rows_);

    // The cropping step, in place of the rows while a new picture is framed.
    cropBox_ = new SettingsGroup;
    cropBox_->setObjectName(QStringLiteral("cropBox"));
    auto *cropLayout = new QVBoxLayout(cropBox_);
    cropLayout->setContentsMargins(S::rowPadding, S::rowPadding, S::rowPadding, S::rowPadding);
    cropLayout->setSpacing(S::groupSpacing);
    auto *hint = new QLabel(QStringLiteral("拖动图片调整位置，滚轮缩放，框内部分将作为头像"));
    hint->setObjectName(QStringLiteral("cropHint"));
    hint->setWordWrap(true);
    AppStyle::setTextStyle(hint, S::value);
    cropLayout->addWidget(hint);
    crop_ = new AvatarCropView;
    cropLayout->addWidget(crop_, 1);
    auto *cropButtons = new QHBoxLayout;
    cropButtons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("cropCancel"));
    cancel->setAccessibleName(QStringLiteral("取消更换头像"));
    cancel->setProperty("role", "plain");
    useCrop_ = new QPushButton(QStringLiteral("使用"));
    useCrop_->setObjectName(QStringLiteral("cropUse"));
    useCrop_->setAccessibleName(QStringLiteral("使用此头像"));
    useCrop_->setProperty("role", "primary");
    cropButtons->addWidget(cancel);
    cropButtons->addWidget(useCrop_);
    cropLayout->addLayout(cropButtons);
    connect(cancel, &QPushButton::clicked, this, &EditProfilePage::cancelCrop);
    connect(useCrop_, &QPushButton::clicked, this,
            [this] { startDetached(useCrop(), "[profile] "); });
    cropBox_->hide();
    addGroup(cropBox_);

    connect(&auth_, &AuthState::changed, this, &EditProfilePage::_rebuild);
    connect(editor_, &ProfileEditor::uploadingChanged, this, &EditProfilePage::_syncUploading);
    _rebuild();
    _syncUploading();
}

void EditProfilePage::_rebuild() {
    const QString nickname = auth_.nickname().value_or(QString());
    avatar_->setSource(UploadService::resolve(auth_.avatarUrl()), nickname);
    nicknameRow_->setValue(nickname);
    xidRow_->setValue(auth_.xid().value_or(QString()));
    signatureRow_->setValue(auth_.signature().value_or(QString()));
}

void EditProfilePage::_syncUploading() {
    const bool on = editor_->uploading();
    avatarSlot_->setCurrentIndex(on ? 1 : 0);
    if (on) {
        progress_->setText(QStringLiteral("0%"));
    }
    avatarRow_->setAccessibleName(on ? QStringLiteral("头像 正在上传 ") + progress_->text()
                                     : QStringLiteral("头像"));
    useCrop_->setEnabled(!on);
}

void EditProfilePage::_onProgress(qint64 sent, qint64 total) {
    if (total <= 0) {
        return;
    }
    const int percent = int(std::clamp<qint64>(sent * 100 / total, 0, 100));
    progress_->setText(QString::number(percent) + QLatin1Char('%'));
    avatarRow_->setAccessibleName(QStringLiteral("头像 正在上传 ") + progress_->text());
}

QString EditProfilePage::progressText() const {
    return editor_->uploading() ? progress_->text() : QString();
}

void EditProfilePage::keyPressEvent(QKeyEvent *e) {
    // Esc while framing a picture leaves the framing, not the screen.
    if (cropping() && e->key() == Qt::Key_Escape) {
        cancelCrop();
        return;
    }
    SettingsPageFrame::keyPressEvent(e);
}

bool EditProfilePage::cropping() const {
    return !cropBox_->isHidden();
}

void EditProfilePage::cancelCrop() {
    cropBox_->hide();
    rows_->show();
    crop_->setImage(QImage());
    avatarRow_->setFocus();
}

QCoro::Task<> EditProfilePage::editAvatar() {
    if (editor_->uploading() || cropping()) {
        co_return;
    }
    QPointer<EditProfilePage> self(this);
    QPointer<QObject> screen(this);
    if (!co_await PermissionHelper::ensurePhotosPermission(std::move(screen)) || !self) {
        co_return;
    }
    std::optional<QString> error;
    QImage picture;
    try {
        QString title = QStringLiteral("选择头像");
        QWidget *parent = this;
        const std::optional<QString> chosen =
            co_await PicturePicker::pick(parent, std::move(title));
        if (chosen) {
            const QString &path = *chosen;
            QFuture<QImage> read = QtConcurrent::run([path] {
                try {
                    return readPicture(path);
                } catch (const std::exception &) {
                    return QImage();
                }
            });
            picture = co_await read;
            if (picture.isNull()) {
                throw std::runtime_error("无法读取图片");
            }
        }
    } catch (const std::exception &e) {
        error = failureText(e);
    }
    if (!self) {
        co_return;
    }
    if (error) {
        Notice::show(this, QStringLiteral("更新失败：") + *error);
        co_return;
    }
    if (picture.isNull()) {
        co_return;  // nothing picked
    }
    crop_->setImage(picture);
    rows_->hide();
    cropBox_->show();
    crop_->setFocus();
}

QCoro::Task<> EditProfilePage::useCrop() {
    if (editor_->uploading() || !cropping()) {
        co_return;
    }
    QPointer<EditProfilePage> self(this);
    const QImage square = crop_->cropped(S::cropOutputSide);
    cancelCrop();
    const QString path =
        QDir(AppPaths::tempDir())
            .filePath(QStringLiteral("avatar-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(square)) {
        Notice::show(this, QStringLiteral("更新失败：") + writer.errorString());
        co_return;
    }
    QPointer<UploadControl> control = new UploadControl(this);
    connect(control, &UploadControl::progress, this, &EditProfilePage::_onProgress);
    std::optional<QString> error;
    bool saved = false;
    try {
        QString file = path;
        QPointer<UploadControl> c = control;
        saved = co_await editor_->changeAvatar(std::move(file), std::move(c));
    } catch (const std::exception &e) {
        error = failureText(e);
    }
    QFile::remove(path);
    if (control) {
        control->deleteLater();
    }
    if (!self) {
        co_return;
    }
    if (error) {
        Notice::show(this, QStringLiteral("更新失败：") + *error);
    } else if (saved) {
        Notice::show(this, QStringLiteral("头像已更新"), Notice::timings().notOfferedMs);
    }
}

QCoro::Task<> EditProfilePage::editNickname() {
    QPointer<EditProfilePage> self(this);
    InputSheet::Options o;
    o.title = QStringLiteral("修改昵称");
    o.text = auth_.nickname().value_or(QString());
    QWidget *parent = this;
    const std::optional<QString> answer = co_await InputSheet::ask(parent, std::move(o));
    if (!self || !answer || answer->isEmpty()) {
        co_return;
    }
    std::optional<QString> error;
    try {
        QString name = *answer;
        co_await editor_->changeNickname(std::move(name));
    } catch (const std::exception &e) {
        error = failureText(e);
    }
    if (self) {
        Notice::show(this, error ? QStringLiteral("保存失败：") + *error : QStringLiteral("已保存"),
                     error ? -1 : Notice::timings().notOfferedMs);
    }
}

QCoro::Task<> EditProfilePage::editSignature() {
    QPointer<EditProfilePage> self(this);
    InputSheet::Options o;
    o.title = QStringLiteral("个性签名");
    o.text = auth_.signature().value_or(QString());
    o.lines = 3;
    o.maxLength = kSignatureMax;
    QWidget *parent = this;
    const std::optional<QString> answer = co_await InputSheet::ask(parent, std::move(o));
    if (!self || !answer) {
        co_return;
    }
    std::optional<QString> error;
    try {
        QString text = *answer;
        co_await editor_->changeSignature(std::move(text));
    } catch (const std::exception &e) {
        error = failureText(e);
    }
    if (self) {
        Notice::show(this, error ? QStringLiteral("保存失败：") + *error : QStringLiteral("已保存"),
                     error ? -1 : Notice::timings().notOfferedMs);
    }
}

QCoro::Task<> EditProfilePage::editXid() {
    QPointer<EditProfilePage> self(this);
    QWidget *parent = this;
    if (!auth_.canChangeXid()) {
        QString title = QStringLiteral("暂时无法修改");
        QString text = QStringLiteral("汀语号一年只能修改一次，还需等待 ") +
                       QString::number(auth_.xidChangeDaysLeft().value_or(0)) +
                       QStringLiteral(" 天。");
        QString button = QStringLiteral("知道了");
        co_await InfoSheet::show(parent, std::move(title), std::move(text), std::move(button));
        co_return;
    }
    const QString current = auth_.xid().value_or(QString());
    InputSheet::Options o;
    o.title = QStringLiteral("修改 汀语号");
    o.text = current;
    o.hint = QStringLiteral("6-20 位，字母开头，可含数字下划线");
    o.note = QStringLiteral("⚠️ 汀语号一年只能修改一次，请谨慎操作。");
    o.maxLength = ProfileEditor::kXidMax;
    o.check = [current](const QString &text) { return ProfileEditor::checkXid(text, current); };
    const std::optional<QString> answer = co_await InputSheet::ask(parent, std::move(o));
    if (!self || !answer) {
        co_return;
    }
    std::optional<QString> error;
    try {
        QString xid = *answer;
        co_await editor_->changeXid(std::move(xid));
    } catch (const ApiException &e) {
        error = e.msg();
    } catch (const std::exception &e) {
        error = QStringLiteral("保存失败：") + QString::fromUtf8(e.what());
    }
    if (self) {
        Notice::show(this, error.value_or(QStringLiteral("汀语号已修改")),
                     error ? -1 : Notice::timings().notOfferedMs);
    }
}

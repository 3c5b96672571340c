#include "pages/onboarding_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "services/permission_helper.h"
#include "services/upload_service.h"
#include "services/user_service.h"
#include "state/auth_state.h"
#include "theme/app_style.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/line_field.h"
#include "widgets/notice.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QValidator>
#include <stdexcept>

namespace {

const QString kNeedNickname = QStringLiteral("请填写昵称");
const QString kSaveFailed = QStringLiteral("保存失败：");
const QString kUploadFailed = QStringLiteral("头像上传失败，已仅保存昵称");
const QString kPickFailed = QStringLiteral("选择图片失败：");
const QString kCaption = QStringLiteral("点击上传头像（可选）");

qsizetype graphemeCount(const QString &s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0) {
        ++n;
    }
    return n;
}

QString firstGraphemes(const QString &s, qsizetype n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return s.left(end);
}

// Drops line breaks as they are typed or pasted and keeps at most 32
// characters (an emoji or a Chinese character counts as one).
class NicknameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override {
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
        if (input.contains(breaks)) {
            const int before = int(input.left(pos).count(breaks));
            input.remove(breaks);
            pos -= before;
        }
        if (graphemeCount(input) > OnboardingPage::kMaxNickname) {
            input = firstGraphemes(input, OnboardingPage::kMaxNickname);
            pos = qMin(pos, int(input.size()));
        }
        return Acceptable;
    }
};

OnboardingPage::ImagePicker &picker() {
    static OnboardingPage::ImagePicker p;
    return p;
}

// The desktop's gallery: a file dialog, shown without a nested event loop.
// The awaited "finished" resumes us through a queued call, which Qt drops
// once its sender is gone: the dialog must outlive that call, so it is
// deleted here and not on close.
QCoro::Task<std::optional<QString>> fileDialogPicker(QWidget *parent) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("选择头像"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(OnboardingPage::pictureFilters());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return std::nullopt;
    }
    dialog->deleteLater();
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    co_return dialog->selectedFiles().constFirst();
}

// Re-encodes the picked picture as a JPEG at quality 80 in the temporary
// folder, so that large camera files upload small.
QString reencode(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error(reader.errorString().toStdString());
    }
    QString out = QDir::tempPath() + QStringLiteral("/tovi-avatar-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
    QImageWriter writer(out, "jpeg");
    writer.setQuality(OnboardingPage::kPickQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        throw std::runtime_error(writer.errorString().toStdString());
    }
    return out;
}

}  // namespace

QStringList OnboardingPage::pictureFilters() {
    // Whatever the image plugins here can read: the pick is re-encoded anyway.
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern)) {
            patterns << pattern;
        }
    }
    return {QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

OnboardingAvatarButton::OnboardingAvatarButton(QWidget *parent) : QAbstractButton(parent) {
    const int d = 2 * AppTheme::session.onboardingAvatarRadius;
    setFixedSize(d, d);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize OnboardingAvatarButton::sizeHint() const {
    const int d = 2 * AppTheme::session.onboardingAvatarRadius;
    return {d, d};
}

void OnboardingAvatarButton::setPicture(const QImage &picture) {
    picture_ = picture;
    update();
}

void OnboardingAvatarButton::paintEvent(QPaintEvent *) {
    const auto &s = AppTheme::session;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(rect());
    QPainterPath clip;
    clip.addEllipse(circle);
    p.save();
    p.setClipPath(clip);
    p.fillRect(circle, s.onboardingAvatarFill);
    if (!picture_.isNull()) {
        const QSizeF src = picture_.size();
        const qreal scale = qMax(circle.width() / src.width(), circle.height() / src.height());
        const QSizeF shown(circle.width() / scale, circle.height() / scale);
        p.drawImage(circle, picture_,
                    QRectF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                           shown.width(), shown.height()));
    } else {
        const int icon = s.onboardingPersonIcon;
        p.drawPixmap(QPointF((width() - icon) / 2.0, (height() - icon) / 2.0),
                     Icons::pixmap(Icons::Kind::person, icon, AppTheme::light.textFaint,
                                   devicePixelRatioF()));
    }
    p.restore();

    const int badge = s.onboardingCameraBadge;
    const QRectF badgeRect(width() - badge, height() - badge, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::light.accent);
    p.drawEllipse(badgeRect);
    const int cam = s.onboardingCameraIcon;
    p.drawPixmap(
        QPointF(badgeRect.center().x() - cam / 2.0, badgeRect.center().y() - cam / 2.0),
        Icons::pixmap(Icons::Kind::camera, cam, AppTheme::light.buttonText, devicePixelRatioF()));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppTheme::light.accent, 1));
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void OnboardingPage::setImagePicker(ImagePicker p) {
    picker() = std::move(p);
}

OnboardingPage::OnboardingPage(Router &router, AuthState &auth, QWidget *parent)
    : QWidget(parent), router_(router), auth_(auth) {
    const auto &s = AppTheme::session;
    setObjectName(QStringLiteral("onboardingPage"));
    setProperty("surface", "page");
    setAttribute(Qt::WA_StyledBackground);

    auto label = [this](const QString &text, const AppTheme::TextStyle &style) {
        auto *l = new QLabel(text, this);
        AppStyle::setTextStyle(l, style);
        l->setAlignment(Qt::AlignHCenter);
        return l;
    };
    auto *title = label(QStringLiteral("欢迎来到 汀语"), s.onboardingTitle);
    title->setObjectName(QStringLiteral("onboardingTitle"));
    auto *subtitle = label(QStringLiteral("设置你的昵称和头像，开始和朋友聊天"), s.hint);
    subtitle->setObjectName(QStringLiteral("onboardingSubtitle"));

    avatar_ = new OnboardingAvatarButton(this);
    avatar_->setObjectName(QStringLiteral("onboardingAvatar"));
    avatar_->setAccessibleName(kCaption);
    avatar_->setToolTip(kCaption);
    auto *caption = label(kCaption, s.onboardingCaption);
    caption->setObjectName(QStringLiteral("onboardingAvatarCaption"));

    auto *nicknameLabel = label(QStringLiteral("昵称"), AppTheme::light.labelMedium);
    nicknameLabel->setAlignment(Qt::AlignLeft);
    auto *field = new LineField(Icons::Kind::badge, QStringLiteral("让朋友知道你是谁"), this);
    nickname_ = field->edit();
    nickname_->setObjectName(QStringLiteral("onboardingNickname"));
    nickname_->setAccessibleName(QStringLiteral("昵称"));
    nickname_->setValidator(new NicknameValidator(nickname_));
    nicknameLabel->setBuddy(nickname_);

    errorLabel_ = label(QString(), s.error);
    errorLabel_->setObjectName(QStringLiteral("onboardingError"));
    errorLabel_->setWordWrap(true);

    submit_ = new BusyButton(QStringLiteral("完成"), this);
    submit_->setObjectName(QStringLiteral("onboardingSubmit"));

    auto *column = new QWidget(this);
    column->setFixedWidth(s.columnWidth);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(s.spacingSmall);
    col->addWidget(title);
    col->addWidget(subtitle);
    col->addSpacing(s.spacingLarge);
    col->addWidget(avatar_, 0, Qt::AlignHCenter);
    col->addWidget(caption);
    col->addSpacing(s.spacing);
    col->addWidget(nicknameLabel);
    col->addWidget(field);
    col->addWidget(errorLabel_);
    col->addSpacing(s.spacing);
    col->addWidget(submit_);
    // The window has no system frame: this bar moves, minimises and closes it.
    auto *titleBar = new DesktopTitleBar(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(titleBar);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(nickname_, &QLineEdit::textChanged, this, [this] {
        error_.reset();
        _refresh();
    });
    connect(nickname_, &QLineEdit::returnPressed, this, [this] {
        if (canSubmit()) {
            startDetached(_submit(), "[onboarding] ");
        }
    });
    connect(submit_, &QPushButton::clicked, this,
            [this] { startDetached(_submit(), "[onboarding] "); });
    connect(avatar_, &QAbstractButton::clicked, this,
            [this] { startDetached(_pickAvatar(), "[onboarding] "); });

    setFocusProxy(nickname_);
    _refresh();
}

void OnboardingPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, nickname_, [field = QPointer<QLineEdit>(nickname_)] {
        if (field) {
            field->setFocus();
        }
    });
}

bool OnboardingPage::canSubmit() const {
    const qsizetype n = graphemeCount(nickname_->text().trimmed());
    return n >= 1 && n <= kMaxNickname && !submitting_;
}

void OnboardingPage::_refresh() {
    submit_->setBusy(submitting_);
    submit_->setEnabled(canSubmit());
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(errorLabel_->text());
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<> OnboardingPage::_pickAvatar() {
    if (submitting_) {
        co_return;
    }
    QPointer<OnboardingPage> self(this);
    QPointer<QObject> screen(this);
    if (!co_await PermissionHelper::ensurePhotosPermission(std::move(screen))) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    std::optional<QString> error;
    std::optional<QString> path;
    try {
        auto pick = picker() ? picker() : ImagePicker(&fileDialogPicker);
        const std::optional<QString> chosen = co_await pick(this);
        if (chosen) {
            path = reencode(*chosen);
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    if (error) {
        Notice::show(this, kPickFailed + *error);
        co_return;
    }
    if (!path) {
        co_return;  // cancelled
    }
    avatarPath_ = path;
    QImageReader reader(*path);
    const int side = 2 * AppTheme::session.onboardingAvatarRadius * 2;
    reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatioByExpanding));
    avatar_->setPicture(reader.read());
}

QCoro::Task<> OnboardingPage::_submit() {
    const QString nickname = nickname_->text().trimmed();
    if (nickname.isEmpty()) {
        error_ = kNeedNickname;
        _refresh();
        co_return;
    }
    if (submitting_) {
        co_return;
    }
    QPointer<OnboardingPage> self(this);
    Router *router = &router_;
    AuthState *auth = &auth_;
    submitting_ = true;
    error_.reset();
    _refresh();

    std::optional<QString> avatarUrl;
    if (avatarPath_) {
        try {
            QString kind = QStringLiteral("avatar");
            QString path = *avatarPath_;
            const QString url = co_await UploadService::upload(std::move(kind), std::move(path));
            if (!url.isEmpty()) {
                avatarUrl = url;
            }
        } catch (const std::exception &) {
            if (self) {
                Notice::show(self, kUploadFailed);
            }
        }
    }

    std::optional<QString> failure;
    bool done = false;
    try {
        QString name = nickname;
        std::optional<QString> avatar = avatarUrl;
        co_await UserService::updateMe(std::move(name), std::move(avatar));
        co_await auth->refreshMe();
        co_await auth->completeOnboarding();
        done = true;
    } catch (const ApiException &e) {
        failure = e.msg();
    } catch (const std::exception &e) {
        failure = kSaveFailed + QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    submitting_ = false;
    if (done) {
        router->go(QStringLiteral("/home"));
        co_return;
    }
    error_ = failure;
    _refresh();
}

#include "pages/login_page.h"

#include "router.h"
#include "services/api_exception.h"
#include "state/auth_state.h"
#include "theme/app_style.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/line_field.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kBadPhone = QStringLiteral("请输入正确的手机号");
const QString kBadCode = QStringLiteral("请输入6位验证码");
const QString kSendFailed = QStringLiteral("发送失败，请稍后重试");
const QString kVerifyFailed = QStringLiteral("验证失败，请重试");
const QString kHintBefore = QStringLiteral("未注册的手机号将自动创建账号");
const QString kHintAfter = QStringLiteral("验证码已发送至 ");
const QString kResend = QStringLiteral("重新发送");
const QString kResendWait = QStringLiteral("s后重发");
constexpr int kPhoneDigits = 11;
constexpr int kCodeDigits = 6;

QLabel *styledLabel(const QString &text, const AppTheme::TextStyle &style, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    AppStyle::setTextStyle(l, style);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

}  // namespace

LoginTimings &LoginPage::timings() {
    static LoginTimings t;
    return t;
}

bool LoginPage::isValidPhone(const QString &phone) {
    static const QRegularExpression re(QStringLiteral("^1[3-9]\\d{9}$"));
    return re.match(phone.trimmed()).hasMatch();
}

LoginPage::LoginPage(Router &router, AuthState &auth, QWidget *parent)
    : QWidget(parent), router_(router), auth_(auth) {
    const auto &s = AppTheme::session;
    const auto &t = AppTheme::light;
    setObjectName(QStringLiteral("loginPage"));
    setProperty("surface", "page");
    setAttribute(Qt::WA_StyledBackground);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setPixmap(Icons::appLogo(s.loginLogo, s.loginLogoRadius, s.loginIcon));
    logo->setAlignment(Qt::AlignHCenter);
    auto *title = styledLabel(QStringLiteral("登录 汀语"), s.loginTitle, this);
    title->setObjectName(QStringLiteral("loginTitle"));
    hint_ = styledLabel(kHintBefore, s.hint, this);
    hint_->setObjectName(QStringLiteral("loginHint"));

    phoneField_ = new LineField(Icons::Kind::phone, QStringLiteral("手机号"), this);
    phone_ = phoneField_->edit();
    phone_->setObjectName(QStringLiteral("loginPhone"));
    phone_->setMaxLength(kPhoneDigits);
    phone_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), phone_));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    editPhone_ = new QToolButton;
    editPhone_->setObjectName(QStringLiteral("loginEditPhone"));
    editPhone_->setProperty("role", "icon");
    editPhone_->setToolTip(QStringLiteral("修改手机号"));
    editPhone_->setAccessibleName(editPhone_->toolTip());
    editPhone_->setIcon(Icons::icon(Icons::Kind::pencil, s.fieldIcon, t.accent));
    editPhone_->setCursor(Qt::PointingHandCursor);
    phoneField_->setTrailing(editPhone_);

    sendCode_ = new BusyButton(QStringLiteral("获取验证码"), this);
    sendCode_->setObjectName(QStringLiteral("loginSendCode"));

    codeBlock_ = new QWidget(this);
    codeField_ = new LineField(Icons::Kind::lock, QStringLiteral("6位验证码"), codeBlock_);
    code_ = codeField_->edit();
    code_->setObjectName(QStringLiteral("loginCode"));
    code_->setMaxLength(kCodeDigits);
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), code_));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    resend_ = new QPushButton;
    resend_->setObjectName(QStringLiteral("loginResend"));
    resend_->setProperty("role", "text");
    resend_->setCursor(Qt::PointingHandCursor);
    codeField_->setTrailing(resend_);
    submit_ = new BusyButton(QStringLiteral("登录 / 注册"), codeBlock_);
    submit_->setObjectName(QStringLiteral("loginSubmit"));
    auto *codeLayout = new QVBoxLayout(codeBlock_);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(s.spacing);
    codeLayout->addWidget(codeField_);
    codeLayout->addWidget(submit_);

    errorLabel_ = styledLabel(QString(), s.error, this);
    errorLabel_->setObjectName(QStringLiteral("loginError"));
    errorLabel_->setWordWrap(true);

    auto *column = new QWidget(this);
    column->setFixedWidth(s.columnWidth);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(s.spacing);
    col->addWidget(logo);
    col->addWidget(title);
    col->addWidget(hint_);
    col->addSpacing(s.spacingSmall);
    col->addWidget(phoneField_);
    col->addWidget(sendCode_);
    col->addWidget(codeBlock_);
    col->addWidget(errorLabel_);
    // The window has no system frame: this bar moves, minimises and closes it.
    auto *titleBar = new DesktopTitleBar(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(titleBar);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(&countdownTimer_, &QTimer::timeout, this, [this] {
        countdown_ = qMax(0, countdown_ - 1);
        if (countdown_ == 0) {
            countdownTimer_.stop();
        }
        _refresh();
    });

    connect(phone_, &QLineEdit::textEdited, this, [this] { _setError(std::nullopt); });
    connect(code_, &QLineEdit::textEdited, this, [this] { _setError(std::nullopt); });
    connect(sendCode_, &QPushButton::clicked, this,
            [this] { startDetached(_requestCode(), "[login] "); });
    connect(resend_, &QPushButton::clicked, this,
            [this] { startDetached(_requestCode(), "[login] "); });
    connect(editPhone_, &QToolButton::clicked, this, &LoginPage::_changeNumber);
    connect(submit_, &QPushButton::clicked, this, [this] { startDetached(_signIn(), "[login] "); });
    // Enter in a field is its button: 获取验证码 for the number, 登录 for the code.
    connect(phone_, &QLineEdit::returnPressed, this, [this] {
        if (!sending_ && !codeSent_) {
            startDetached(_requestCode(), "[login] ");
        }
    });
    connect(code_, &QLineEdit::returnPressed, this, [this] {
        if (!verifying_) {
            startDetached(_signIn(), "[login] ");
        }
    });

    setFocusProxy(phone_);
    _refresh();
}

void LoginPage::_setError(std::optional<QString> error) {
    error_ = std::move(error);
    _refresh();
}

void LoginPage::_refresh() {
    hint_->setText(codeSent_ ? kHintAfter + phone_->text().trimmed() : kHintBefore);
    phone_->setEnabled(!codeSent_);
    editPhone_->setVisible(codeSent_);
    sendCode_->setVisible(!codeSent_);
    sendCode_->setBusy(sending_);
    sendCode_->setEnabled(!sending_);
    codeBlock_->setVisible(codeSent_);

    const bool canResend = countdown_ < 1;
    resend_->setText(canResend ? kResend : QString::number(countdown_) + kResendWait);
    resend_->setAccessibleName(resend_->text());
    resend_->setEnabled(canResend && !sending_);
    QPalette p = resend_->palette();
    p.setColor(QPalette::ButtonText,
               canResend ? AppTheme::light.accent : AppTheme::light.textSecondary);
    resend_->setPalette(p);
    codeField_->setTrailing(resend_);  // its width follows the text

    submit_->setBusy(verifying_);
    submit_->setEnabled(!verifying_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(errorLabel_->text());
    errorLabel_->setVisible(error_.has_value());
}

QCoro::Task<> LoginPage::_requestCode() {
    const QString phone = phone_->text().trimmed();
    if (!isValidPhone(phone)) {
        _setError(kBadPhone);
        co_return;
    }
    QPointer<LoginPage> self(this);
    sending_ = true;
    error_.reset();
    _refresh();

    std::optional<QString> failure;
    bool sent = false;
    try {
        QString to = phone;
        co_await auth_.sendSmsCode(std::move(to));
        sent = true;
    } catch (const ApiException &e) {
        failure = e.msg();
    } catch (const std::exception &) {
        failure = kSendFailed;
    }
    if (!self) {
        co_return;
    }
    if (sent) {
        codeSent_ = true;
        _startCountdown();
    }
    if (failure) {
        error_ = failure;
    }
    sending_ = false;
    _refresh();
    if (sent) {
        code_->setFocus();
    }
}

void LoginPage::_startCountdown() {
    countdown_ = timings().countdownSeconds;
    countdownTimer_.stop();
    countdownTimer_.setInterval(timings().countdownTickMs);
    countdownTimer_.start();
    _refresh();
}

void LoginPage::_changeNumber() {
    codeSent_ = false;
    code_->clear();
    countdownTimer_.stop();
    countdown_ = 0;
    _refresh();
    phone_->setFocus();
}

QCoro::Task<> LoginPage::_signIn() {
    const QString code = code_->text().trimmed();
    if (code.size() != kCodeDigits) {
        _setError(kBadCode);
        co_return;
    }
    QPointer<LoginPage> self(this);
    Router *router = &router_;
    verifying_ = true;
    error_.reset();
    _refresh();

    std::optional<QString> failure;
    bool ok = false;
    try {
        QString phone = phone_->text().trimmed();
        QString trimmedCode = code;
        co_await auth_.loginSms(std::move(phone), std::move(trimmedCode));
        ok = true;
    } catch (const ApiException &e) {
        failure = e.msg();
    } catch (const std::exception &) {
        failure = kVerifyFailed;
    }
    if (!self) {
        co_return;  // the guard has already moved on
    }
    verifying_ = false;
    if (ok) {
        router->go(QStringLiteral("/home"));
        co_return;
    }
    error_ = failure;
    _refresh();
}

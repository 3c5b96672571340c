#include "widgets/text_prompt_dialog.h"

#include "theme/app_style.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int kMaxLength = 30;
}

TextPromptDialog::TextPromptDialog(const QString &title, const QString &hint,
                                   const QString &initial, const QString &okLabel, QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("textPromptDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(AppTheme::dialogMinWidth);
    field_ = new QLineEdit(initial, body());
    field_->setObjectName(QStringLiteral("promptField"));
    field_->setPlaceholderText(hint);
    field_->setAccessibleName(hint);
    field_->setMaxLength(kMaxLength);
    field_->selectAll();
    auto *cancel = new QPushButton(QStringLiteral("取消"), body());
    cancel->setObjectName(QStringLiteral("promptCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("role", "plain");
    auto *ok = new QPushButton(okLabel, body());
    ok->setObjectName(QStringLiteral("promptOk"));
    ok->setAccessibleName(okLabel);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacing);
    layout->addWidget(field_);
    layout->addLayout(buttons);
    field_->setFocus();
}

QCoro::Task<std::optional<QString>> promptText(QWidget *parent, QString title, QString hint,
                                               QString initial, QString okLabel) {
    auto *dialog =
        new TextPromptDialog(title, hint, initial, okLabel, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto answer = [promise](std::optional<QString> v) {
        if (!promise->future().isFinished()) {
            promise->addResult(std::move(v));
            promise->finish();
        }
    };
    QLineEdit *field = dialog->field();
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, field](int result) {
        if (result == QDialog::Accepted) {
            answer(field->text().trimmed());
        } else {
            answer(std::nullopt);
        }
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
    dialog->open();
    QFuture<std::optional<QString>> future = promise->future();
    co_return co_await future;
}

#include "widgets/multiline_prompt_dialog.h"

#include "theme/app_theme.h"

#include <qcoro/qcorofuture.h>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

MultilinePromptDialog::MultilinePromptDialog(const QString &title, const QString &hint,
                                             const QString &initial, int lines, QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("multilinePromptDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(AppTheme::dialogMinWidth);
    field_ = new QPlainTextEdit(initial, body());
    field_->setObjectName(QStringLiteral("promptLines"));
    field_->setPlaceholderText(hint);
    field_->setAccessibleName(hint);
    field_->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(field_->font()).lineSpacing();
    field_->setFixedHeight(lineHeight * lines + 2 * int(field_->document()->documentMargin()) + 4);
    auto *cancel = new QPushButton(QStringLiteral("取消"), body());
    cancel->setObjectName(QStringLiteral("promptCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("role", "plain");
    auto *ok = new QPushButton(QStringLiteral("确定"), body());
    ok->setObjectName(QStringLiteral("promptOk"));
    ok->setAccessibleName(ok->text());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacing);
    layout->addWidget(field_);
    layout->addLayout(buttons);
    field_->moveCursor(QTextCursor::End);
    field_->setFocus();
}

QCoro::Task<std::optional<QString>> promptLines(QWidget *parent, QString title, QString hint,
                                                QString initial, int lines) {
    auto *dialog =
        new MultilinePromptDialog(title, hint, initial, lines, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto answer = [promise](std::optional<QString> v) {
        if (!promise->future().isFinished()) {
            promise->addResult(std::move(v));
            promise->finish();
        }
    };
    QPlainTextEdit *field = dialog->field();
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, field](int result) {
        if (result == QDialog::Accepted) {
            answer(field->toPlainText().trimmed());
        } else {
            answer(std::nullopt);
        }
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(std::nullopt); });
    dialog->open();
    QFuture<std::optional<QString>> future = promise->future();
    co_return co_await future;
}

#include "widgets/confirm_dialog.h"

#include "theme/app_style.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

ConfirmDialog::ConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel,
                             QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(text);
    setMinimumWidth(AppTheme::dialogMinWidth);

    auto *message = new QLabel(text, body());
    message->setObjectName(QStringLiteral("confirmText"));
    message->setWordWrap(true);
    message->setVisible(!text.isEmpty());
    AppStyle::setTextStyle(message, AppTheme::light.bodyMedium);

    auto *cancel = new QPushButton(QStringLiteral("取消"), body());
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setAccessibleName(cancel->text());
    cancel->setProperty("role", "plain");
    auto *confirm = new QPushButton(confirmLabel, body());
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    confirm->setAccessibleName(confirmLabel);
    confirm->setProperty("role", "danger");
    // Enter must not confirm a destructive action by accident.
    cancel->setDefault(true);
    cancel->setFocus();

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::session.spacing);
    layout->addWidget(message);
    layout->addLayout(buttons);
}

QCoro::Task<bool> confirmDestructive(QWidget *parent, QString title, QString text,
                                     QString confirmLabel) {
    auto *dialog =
        new ConfirmDialog(title, text, confirmLabel, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    // The answer goes through a promise, so a dialog destroyed with its
    // window still answers (false).
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto answer = [promise](bool ok) {
        if (!promise->future().isFinished()) {
            promise->addResult(ok);
            promise->finish();
        }
    };
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int result) { answer(result == QDialog::Accepted); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer(false); });

    dialog->open();
    QFuture<bool> future = promise->future();
    co_return co_await future;
}

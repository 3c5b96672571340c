#include "widgets/permission_dialog.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

PermissionDialog::PermissionDialog(const QString &title, const QString &text, QWidget *parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("permissionDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(text);

    auto *message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("permissionText"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("permissionCancel"));
    cancel->setAccessibleName(cancel->text());
    auto *settings = new QPushButton(QStringLiteral("去设置"), this);
    settings->setObjectName(QStringLiteral("permissionOpenSettings"));
    settings->setAccessibleName(settings->text());
    settings->setDefault(true);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(settings, &QPushButton::clicked, this, [this] {
        choice_ = PermissionHelper::Choice::OpenSettings;
        accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(settings);
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(message);
    layout->addLayout(buttons);
}

void PermissionDialog::install() {
    PermissionHelper::setPrompt(&PermissionDialog::ask);
}

QCoro::Task<PermissionHelper::Choice> PermissionDialog::ask(QObject *screen, QString title,
                                                            QString text) {
    auto *parent = qobject_cast<QWidget *>(screen);
    auto *dialog = new PermissionDialog(title, text, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    // The answer travels through a promise rather than the dialog's own
    // signal, so that a dialog destroyed with its window still answers.
    auto promise = std::make_shared<QPromise<PermissionHelper::Choice>>();
    promise->start();
    auto answer = [promise](PermissionHelper::Choice choice) {
        if (!promise->future().isFinished()) {
            promise->addResult(choice);
            promise->finish();
        }
    };
    connect(dialog, &QDialog::finished, dialog, [dialog, answer] { answer(dialog->choice()); });
    connect(dialog, &QObject::destroyed, [answer] { answer(PermissionHelper::Choice::Cancel); });

    dialog->open();
    QFuture<PermissionHelper::Choice> future = promise->future();
    co_return co_await future;
}

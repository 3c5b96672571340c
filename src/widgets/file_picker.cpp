#include "widgets/file_picker.h"

#include <qcoro/qcorofuture.h>
#include <QFileDialog>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace FilePicker {

QString pictureFilter() {
    return QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)");
}

QCoro::Task<QStringList> pick(QPointer<QWidget> parent, QString title, QString filter, bool many) {
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Answered through a promise, so that a dialog closed with its window
    // still answers (nothing picked).
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    auto answer = [promise](const QStringList &paths) {
        if (!promise->future().isFinished()) {
            promise->addResult(paths);
            promise->finish();
        }
    };
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, answer);
    QObject::connect(dialog, &QDialog::rejected, dialog, [answer] { answer({}); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer({}); });
    dialog->open();
    QFuture<QStringList> future = promise->future();
    co_return co_await future;
}

}  // namespace FilePicker

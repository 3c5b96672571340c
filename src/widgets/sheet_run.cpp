#include "widgets/sheet_run.h"

#include "widgets/sheet.h"

#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <memory>

QCoro::Task<int> runSheet(Sheet *sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The answer goes through a promise, so a sheet destroyed with its
    // window still answers.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    auto answer = [promise](int result) {
        if (!promise->future().isFinished()) {
            promise->addResult(result);
            promise->finish();
        }
    };
    QObject::connect(sheet, &QDialog::finished, sheet, answer);
    QObject::connect(sheet, &QObject::destroyed, [answer] { answer(QDialog::Rejected); });
    sheet->open();
    QFuture<int> future = promise->future();
    co_return co_await future;
}

#pragma once

#include <qcoro/qcorotask.h>
#include <QDebug>
#include <exception>

// "Start without waiting": runs the task on its own; a failure is logged
// under `tag` and otherwise swallowed.
template <typename T>
void startDetached(QCoro::Task<T> task, const char *tag = "[async] ") {
    auto onError = [tag](const std::exception &e) {
        qInfo().noquote() << tag << "background task failed:" << e.what();
    };
    if constexpr (std::is_void_v<T>) {
        task.then([] {}, onError);
    } else {
        task.then([](const T &) {}, onError);
    }
}

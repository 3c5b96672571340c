#pragma once

// Runs a coroutine task on the event loop until it completes, for test code
// that cannot co_await. A failure is rethrown, so the test fails with its
// message; a task that does not complete within 20 s throws.

#include <qcoro/qcorotask.h>
#include <QtTest>
#include <exception>
#include <memory>
#include <stdexcept>

namespace tovi_test {

template <typename T>
T await(QCoro::Task<T> task) {
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<T>();
    auto error = std::make_shared<std::exception_ptr>();
    task.then(
        [done, value](const T &v) {
            *value = v;
            *done = true;
        },
        [done, error](const std::exception &) {
            *error = std::current_exception();
            *done = true;
        });
    if (!QTest::qWaitFor([&] { return *done; }, 20000)) {
        throw std::runtime_error("call did not complete");
    }
    if (*error) {
        std::rethrow_exception(*error);
    }
    return *value;
}

inline void await(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto error = std::make_shared<std::exception_ptr>();
    task.then([done] { *done = true; },
              [done, error](const std::exception &) {
                  *error = std::current_exception();
                  *done = true;
              });
    if (!QTest::qWaitFor([&] { return *done; }, 20000)) {
        throw std::runtime_error("call did not complete");
    }
    if (*error) {
        std::rethrow_exception(*error);
    }
}

}  // namespace tovi_test

#include "shutdown_signal.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int g_fds[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler

void onSignal(int sig) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    // Async-signal-safe; a full pipe means a stop is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(g_fds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

ShutdownSignal::ShutdownSignal(QObject *parent) : QObject(parent) {
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &sa, nullptr) != 0 || ::sigaction(SIGINT, &sa, nullptr) != 0)
        return;
    notifier_ = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignal::onReadable);
}

ShutdownSignal::~ShutdownSignal() {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    delete notifier_;
    for (int &fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void ShutdownSignal::onReadable() {
    unsigned char byte = 0;
    if (::read(g_fds[0], &byte, 1) == 1)
        Q_EMIT requested(int(byte));
}

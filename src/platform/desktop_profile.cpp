#include "platform/desktop_profile.h"

#include "platform/app_id.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace {

struct State {
    int slot = 1;
    QString profilesDir;
    int lockFd = -1;
    QTimer *wakeTimer = nullptr;  // lives as long as the process
    std::function<void()> wakeHandler;
    std::function<void(const QString &)> openUrlHandler;
};

State &state() {
    static State s;
    return s;
}

}  // namespace

DesktopProfile::Timings &DesktopProfile::timings() {
    static Timings t;
    return t;
}

int DesktopProfile::slot() {
    return state().slot;
}

QString DesktopProfile::profilesDir() {
    return state().profilesDir;
}

bool DesktopProfile::holdsLock() {
    return state().lockFd >= 0;
}

QString DesktopProfile::label() {
    const int n = state().slot;
    if (n == 1) {
        return AppId::displayName();
    }
    return QStringLiteral("%1 (%2)").arg(AppId::displayName()).arg(n);
}

QString DesktopProfile::wakeFilePath(int n) {
    return state().profilesDir + QStringLiteral("/wake-") + QString::number(n);
}

DesktopProfile::LockResult DesktopProfile::tryLock(const QString &dir, int n) {
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/slot-") + QString::number(n) +
                                              QStringLiteral(".lock"));
    // Close-on-exec: a copy started by launchNew must not inherit (and so
    // keep holding) this slot's lock.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LockResult::Error;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state().lockFd = fd;
        return LockResult::Locked;
    }
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LockResult::Busy : LockResult::Error;
}

// A wake file written before we took the slot belongs to an earlier holder
// (for instance one that crashed) and must not bring this window up. One
// written after that is a real request from a copy started while we were
// still starting; it is kept for the watcher's first tick.
void DesktopProfile::dropLeftoverWake(qint64 lockedAtMs) {
    QFile f(wakeFilePath(state().slot));
    if (!f.exists()) {
        return;
    }
    bool ok = false;
    qint64 writtenAt = 0;
    if (f.open(QIODevice::ReadOnly)) {
        writtenAt = f.readLine().trimmed().toLongLong(&ok);
        f.close();
    }
    if (!ok || writtenAt < lockedAtMs) {
        f.remove();
    }
}

void DesktopProfile::writeWake(const QString &url) {
    QSaveFile wake(wakeFilePath(1));
    if (wake.open(QIODevice::WriteOnly)) {
        QByteArray content = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        if (!url.isEmpty()) {
            content += '\n' + url.toUtf8();
        }
        wake.write(content);
        wake.commit();
    }
}

QString DesktopProfile::openUrlArgument(const QStringList &arguments) {
    for (const QString &arg : arguments) {
        if (arg.size() > kMaxUrlLength ||
            !arg.startsWith(QLatin1String("tovi:"), Qt::CaseInsensitive)) {
            continue;
        }
        const QUrl url(arg, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("tovi")) {
            return url.toString(QUrl::FullyEncoded);
        }
    }
    return {};
}

bool DesktopProfile::acquire(const QStringList &arguments) {
    State &s = state();
    if (s.lockFd >= 0) {
        return true;
    }
    const QString home = AppPaths::localDataHome();
    if (home.isEmpty()) {
        return true;
    }
    const QString dir = home + QStringLiteral("/Tovi/profiles");
    if (!QDir().mkpath(dir)) {
        return true;
    }
    // Every slot's messages live below: the owner's only.
    AppPaths::makePrivateDir(home + QStringLiteral("/Tovi"));
    AppPaths::makePrivateDir(dir);
    s.profilesDir = dir;

    const bool newInstance = arguments.contains(newInstanceFlag());
    const int last = newInstance ? kSlotCount : 1;
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    int taken = 0;
    bool failed = false;
    for (int n = 1; n <= last && taken == 0; ++n) {
        switch (tryLock(dir, n)) {
            case LockResult::Locked:
                taken = n;
                break;
            case LockResult::Busy:
                break;
            case LockResult::Error:
                failed = true;
                break;
        }
    }
    if (taken == 0) {
        if (failed) {
            // Not every slot is known to be taken: run rather than refuse.
            return true;
        }
        writeWake(openUrlArgument(arguments));
        return false;
    }
    s.slot = taken;
    dropLeftoverWake(startedAt);
    if (taken > 1) {
        AppPaths::redirect(dir + QLatin1Char('/') + QString::number(taken));
        Preferences::reopen();
    }
    return true;
}

void DesktopProfile::quit() {
    ::_exit(0);
}

void DesktopProfile::setWakeHandler(std::function<void()> handler) {
    state().wakeHandler = std::move(handler);
}

void DesktopProfile::wakeTick() {
    State &s = state();
    if (s.lockFd < 0) {
        return;
    }
    const QString path = wakeFilePath(s.slot);
    if (!QFile::exists(path)) {
        return;
    }
    // Taken aside first, so that a request written meanwhile waits for the
    // next tick instead of being lost.
    const QString taken = path + QStringLiteral(".taken");
    QFile::remove(taken);
    if (!QFile::rename(path, taken)) {
        return;
    }
    QString url;
    QFile f(taken);
    if (f.open(QIODevice::ReadOnly)) {
        f.readLine();
        url = openUrlArgument({QString::fromUtf8(f.read(kMaxUrlLength + 1).trimmed())});
        f.close();
    }
    f.remove();
    if (s.wakeHandler) {
        s.wakeHandler();
    }
    if (!url.isEmpty() && s.openUrlHandler) {
        s.openUrlHandler(url);
    }
}

void DesktopProfile::setOpenUrlHandler(std::function<void(const QString &)> handler) {
    state().openUrlHandler = std::move(handler);
}

void DesktopProfile::startWakeWatcher() {
    State &s = state();
    if (s.profilesDir.isEmpty()) {
        return;
    }
    if (!s.wakeTimer) {
        s.wakeTimer = new QTimer();
        QObject::connect(s.wakeTimer, &QTimer::timeout, &DesktopProfile::wakeTick);
    }
    s.wakeTimer->start(timings().wakePollMs);
}

QStringList DesktopProfile::newInstanceArguments(const QStringList &settings) {
    QStringList args{newInstanceFlag()};
    // A "tovi:" link or a second "--new-instance" is not configuration.
    for (const QString &a : settings) {
        if (a != newInstanceFlag() && openUrlArgument({a}).isEmpty()) {
            args << a;
        }
    }
    return args;
}

bool DesktopProfile::launchNew(const QStringList &settings) {
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(newInstanceArguments(settings));
    p.setStandardInputFile(QProcess::nullDevice());
    return p.startDetached();
}

void DesktopProfile::resetForTests() {
    State &s = state();
    if (s.wakeTimer) {
        s.wakeTimer->stop();
    }
    if (s.lockFd >= 0) {
        ::close(s.lockFd);
        s.lockFd = -1;
    }
    s.slot = 1;
    s.profilesDir.clear();
    AppPaths::resetForTests();
    Preferences::reopen();
}

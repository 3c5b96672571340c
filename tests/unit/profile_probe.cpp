// A stand-in for the program's start-up, for the profile slot tests: claims a
// slot, reports it on stdout, watches its wake file and answers commands read
// from stdin, one per line. It ends on "exit" or when stdin closes
// (after TOVI_PROBE_LINGER_MS, if set).
#include "platform/app_paths.h"
#include "platform/desktop_profile.h"
#include "platform/preferences.h"
#include "services/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

namespace {

void say(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

void handle(const QByteArray &line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    const QByteArray cmd = words.value(0);
    if (cmd == "paths") {
        say(QStringLiteral("documents ") + AppPaths::documentsDir());
        say(QStringLiteral("prefs ") + Preferences::filePath());
    } else if (cmd == "set" && words.size() == 3) {
        Preferences::store().setValue(QString::fromUtf8(words[1]), QString::fromUtf8(words[2]));
        Preferences::flush();
        say(QStringLiteral("stored"));
    } else if (cmd == "get" && words.size() == 2) {
        say(QStringLiteral("value ") +
            Preferences::store().value(QString::fromUtf8(words[1])).toString());
    } else if (cmd == "launch") {
        say(DesktopProfile::launchNew(AppConfig::instance().commandLineSettings())
                ? QStringLiteral("launched")
                : QStringLiteral("launch failed"));
    } else if (cmd == "exit") {
        QCoreApplication::exit(0);
    }
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (const int ms = qEnvironmentVariableIntValue("TOVI_PROBE_WAKE_MS"); ms > 0) {
        DesktopProfile::timings().wakePollMs = ms;
    }
    if (!DesktopProfile::acquire(QCoreApplication::arguments())) {
        say(QStringLiteral("ended"));
        DesktopProfile::quit();
    }
    AppConfig::instance().load(QCoreApplication::arguments());
    // A marker for copies whose stdout nobody reads (started by launchNew).
    if (!DesktopProfile::profilesDir().isEmpty()) {
        QFile marker(DesktopProfile::profilesDir() + QStringLiteral("/../probe-slot-") +
                     QString::number(DesktopProfile::slot()));
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(QCoreApplication::applicationPid()));
        }
        // And the server it would talk to.
        QFile server(DesktopProfile::profilesDir() + QStringLiteral("/../probe-server-") +
                     QString::number(DesktopProfile::slot()));
        if (server.open(QIODevice::WriteOnly)) {
            server.write(AppConfig::instance().serverUrl().toString().toUtf8());
        }
    }
    say(QStringLiteral("slot %1 %2").arg(DesktopProfile::slot()).arg(DesktopProfile::label()));
    DesktopProfile::setWakeHandler([] { say(QStringLiteral("woken")); });
    DesktopProfile::startWakeWatcher();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&pending, &input] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            // A copy started by launchNew has no stdin; it may be asked to
            // stay a while so that its hold on the slots can be checked.
            QTimer::singleShot(qEnvironmentVariableIntValue("TOVI_PROBE_LINGER_MS"),
                               [] { QCoreApplication::exit(0); });
            return;
        }
        pending.append(buf, n);
        qsizetype nl = 0;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            handle(line);
        }
    });
    say(QStringLiteral("watching"));
    return QCoreApplication::exec();
}

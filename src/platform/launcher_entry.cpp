#include "platform/launcher_entry.h"

#include "platform/app_id.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {
constexpr qint64 kUnsent = -1;
qint64 g_last = kUnsent;
const QString kPath = QStringLiteral("/cn/tovi/Tovi/LauncherEntry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
}  // namespace

QString LauncherEntry::appUri() {
    return QStringLiteral("application://") + AppId::desktopFileName();
}

void LauncherEntry::setCount(qint64 count) {
    count = qMax<qint64>(0, count);
    if (count == g_last) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    g_last = count;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    const QVariantMap props{{QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
                            {QStringLiteral("count-visible"), count > 0}};
    signal << appUri() << props;
    bus.send(signal);
}

qint64 LauncherEntry::lastCount() {
    return g_last;
}

void LauncherEntry::resetForTests() {
    g_last = kUnsent;
}

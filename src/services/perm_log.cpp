#include "services/perm_log.h"

#include <QDebug>
#include <QTime>

namespace {
QStringList &lines() {
    static QStringList l;
    return l;
}
}  // namespace

void PermLog::add(const QString &message) {
    const QString line =
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + message;
    lines().append(line);
    qInfo().noquote() << "[PermLog] " + line;
}

void PermLog::clear() {
    lines().clear();
}

QStringList PermLog::entries() {
    return lines();
}

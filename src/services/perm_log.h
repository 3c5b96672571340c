#pragma once

#include <QString>
#include <QStringList>

// What the permission guide did, for the life of the process: one line per
// step, "HH:mm:ss message". Only clear() empties it.
class PermLog {
public:
    // Appends the line and prints it with the "[PermLog] " tag.
    static void add(const QString &message);
    static void clear();
    static QStringList entries();
};

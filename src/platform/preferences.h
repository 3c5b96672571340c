#pragma once

#include <QSettings>
#include <memory>

// The key-value preferences store: one INI file in the application-support
// folder of this process's profile slot.
class Preferences {
public:
    static QSettings &store();
    // Re-opens the store in the current support folder (after a slot
    // redirection, or in tests after the folder changed).
    static void reopen();
    // Writes pending changes; the file is made readable by its owner only.
    static void flush();
    static QString filePath();
};

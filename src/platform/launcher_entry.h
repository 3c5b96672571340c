#pragma once

#include <QString>

// The count on this application's dock or taskbar entry, for desktops that
// read the com.canonical.Unity.LauncherEntry signal (Plasma, Dash to Dock,
// Plank and others). A desktop that does not listen simply ignores it.
class LauncherEntry {
public:
    // "application://cn.tovi.Tovi.desktop".
    static QString appUri();
    // Sends the count when it differs from the last one sent; 0 hides it.
    // Failures (no session bus) are ignored.
    static void setCount(qint64 count);
    static qint64 lastCount();
    // Test hook: forgets the last count so the next one is sent again.
    static void resetForTests();
};

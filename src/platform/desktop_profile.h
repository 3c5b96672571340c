#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Profile slots: up to eight copies of the program run side by side, each in
// a numbered slot (1..8) guarded by an exclusive lock file that is held for
// the life of the process. Slot 1 keeps the ordinary storage; slots 2..8
// redirect the documents and support folders (cache database, preferences)
// to a storage root of their own. Starting again without "--new-instance"
// wakes the copy in slot 1 through a wake file and ends.
//
// Files, in <local data home>/Tovi/profiles: slot-<n>.lock, wake-<n> (its
// first line is the writer's time in epoch ms; a second line, when present,
// is a "tovi:" address the woken copy is asked to open), and
// <n>/{documents,support}.
class DesktopProfile {
public:
    struct Timings {
        int wakePollMs = 500;  // how soon a woken copy comes to the front
    };
    static Timings &timings();

    static constexpr int kSlotCount = 8;
    static QString newInstanceFlag() { return QStringLiteral("--new-instance"); }

    // Decides this process's slot, before anything reads a preference or
    // opens the cache. False when the process must end because the default
    // copy (or every slot) is taken; that copy has been asked to come to the
    // front. Any file error answers true (slot 1, ordinary storage), so a
    // broken profiles folder never keeps the program from starting.
    static bool acquire(const QStringList &arguments);

    // Ends the process at once with exit code 0; no clean-up runs.
    [[noreturn]] static void quit();

    static int slot();
    // "汀语" for slot 1, "汀语 (3)" for slot 3.
    static QString label();
    // Empty until acquire() has created the profiles folder.
    static QString profilesDir();
    // Whether this process holds its slot's lock.
    static bool holdsLock();

    // What a wake request does (the window restores, shows and focuses
    // itself); called on the event loop.
    static void setWakeHandler(std::function<void()> handler);
    // What a "tovi:" address handed over by a later start does; called on
    // the event loop, after the wake handler.
    static void setOpenUrlHandler(std::function<void(const QString &url)> handler);
    // Polls this slot's wake file every Timings::wakePollMs.
    static void startWakeWatcher();

    // The first argument that is a usable "tovi:" address (what the desktop
    // passes for a clicked link), else empty. Anything else, overlong or
    // multi-line text included, is not one.
    static QString openUrlArgument(const QStringList &arguments);
    static constexpr int kMaxUrlLength = 2048;

    // Starts the program's own executable with "--new-instance" and
    // `settings` (this copy's command-line configuration), detached.
    static bool launchNew(const QStringList &settings = {});
    // The arguments launchNew starts the new copy with.
    static QStringList newInstanceArguments(const QStringList &settings);

    // Test hook: releases the lock, stops the watcher, back to slot 1 with the
    // ordinary storage.
    static void resetForTests();

private:
    enum class LockResult { Locked, Busy, Error };
    static LockResult tryLock(const QString &dir, int n);
    static QString wakeFilePath(int n);
    static void dropLeftoverWake(qint64 lockedAtMs);
    static void writeWake(const QString &url);
    static void wakeTick();
};

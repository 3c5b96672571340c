#pragma once

#include <QString>

// The storage folders of this process. Slot 1 uses the ordinary locations;
// a desktop profile slot above 1 redirects them to its own storage root
// before anything reads a preference or opens the cache.
class AppPaths {
public:
    // The user's local application-data folder: TOVI_DATA_HOME when set (tests),
    // else the platform's (XDG data home on Linux, LOCALAPPDATA on Windows).
    // Empty when none can be found.
    static QString localDataHome();

    // The application's documents folder (the cache database lives here).
    static QString documentsDir();
    // The application-support folder (the preferences file lives here).
    static QString supportDir();
    // This profile's own folder for temporary files (pasted pictures,
    // re-encoded avatars, generated tones); "清空缓存" empties it, so
    // nothing else may live there.
    static QString tempDir();

    // Makes `root`/documents and `root`/support the folders from now on.
    static void redirect(const QString &root);
    // Back to the ordinary folders (test hook).
    static void resetForTests();

    // Creates `dir` when missing and makes it the owner's only (0700): what
    // this program keeps (messages, pictures, preferences) is private.
    static void makePrivateDir(const QString &dir);
    // Makes an existing file the owner's only (0600).
    static void makePrivateFile(const QString &path);

private:
    static QString ensure(const QString &dir);
};

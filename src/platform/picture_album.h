#pragma once

#include <QByteArray>
#include <QString>

// The desktop's stand-in for a phone's photo album: a named folder in the
// user's pictures folder ("~/Pictures/Tovi"). Access is always granted.
class PictureAlbum {
public:
    // Writes the bytes as <album folder>/<baseName>.png (with "_2", "_3" …
    // when the name is taken) and returns the file's path. Throws
    // std::runtime_error with a short Chinese reason when it cannot.
    static QString savePng(const QByteArray &png, const QString &album, const QString &baseName);
    static QString folderOf(const QString &album);

    // Test hook: the folder albums are made in instead of the pictures folder.
    static void setRootForTests(const QString &root);
};

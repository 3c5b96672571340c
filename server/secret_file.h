#pragma once

#include <QByteArray>
#include <QString>

// Random secrets kept in owner-only files of the data folder.
class SecretFile {
public:
    // The file's bytes; when missing, `size` random bytes are written (mode 0600).
    static QByteArray loadOrCreate(const QString &path, int size);
    // Like loadOrCreate but as hex text, for secrets that people and scripts copy.
    static QString loadOrCreateText(const QString &path, int size);
};

#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The path of an incoming request, read before any handler or file sees it.
class RequestPath {
public:
    // Splits the encoded path and decodes each segment alone, so an encoded "/"
    // stays inside its segment. Empty segments are dropped.
    static QStringList split(const QUrl &url);

    // For "uploads", kind, yyyymm and a name this server generated (32 hex
    // digits and an optional short extension): "kind/yyyymm/name", relative to
    // the uploads folder. nullopt for every other path, so nothing a client
    // writes can name a file outside the folder.
    static std::optional<QString> uploadFile(const QStringList &segments);
};

#pragma once

#include "services/api_client.h"  // UploadControl, complete for the defaulted argument

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <optional>

// The one way a local file reaches the server, and the one rule that turns a
// stored media reference into a loadable URL.
class UploadService {
public:
    // Uploads under "image", "file", "voice", "video" or "avatar"; completes with
    // the stored file's URL or "/uploads/..." path, empty when the answer has
    // neither. Throws ApiException.
    static QCoro::Task<QString> upload(QString kind, QString filePath,
                                       QPointer<UploadControl> control = nullptr);

    // "/uploads/a/b.jpg" → media base + "/a/b.jpg"; http(s) URLs and anything
    // else unchanged; absent or empty → empty.
    static QString resolve(const std::optional<QString> &ref);
    static QString resolve(const QString &ref) { return resolve(std::optional<QString>(ref)); }

    // True when the loadable `url` lies under the configured server's media
    // base (same scheme, host and port, a path inside it). Pictures elsewhere
    // are not fetched without the user asking: a fetch tells that address
    // when the message is read.
    static bool isOwnMedia(const QString &url);
};

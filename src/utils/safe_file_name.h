#pragma once

#include <QString>

// File names that come from outside (a picture's URL) are reduced to one
// plain name before a save dialog proposes them: no folder parts, no "." or
// "..", no control characters, never empty.
namespace SafeFileName {

// The name proposed when saving the picture at `url`: its last path segment
// (".jpg" added when it has no "."), else "tovi-<nowMs>.jpg".
QString forImageUrl(const QString &url, qint64 nowMs);

// `name` made safe as one file name in a folder; `fallback` when nothing is left.
QString sanitize(const QString &name, const QString &fallback);

}  // namespace SafeFileName

#pragma once

#include <QString>

// File names that come from outside (a picture's URL) are reduced to one
// plain name before a save dialog proposes them: no folder parts, no "." or
// "..", no control characters, never empty.
namespace SafeFileName {

// The name proposed when saving the picture at `url`: its last path segment
// (".jpg" added when it has no "."), else "tovi-<nowMs>.jpg".
QString forImageUrl(const QString &url, qint64 nowMs);

// `name` made safe as one file name in a folder; `fallback` when nothing is
// left. Separators, the characters Windows refuses (`:*?"<>|`) and control
// characters become "_"; invisible format characters (bidi overrides among
// them) go, except the joiners of emoji sequences; leading dots and trailing dots and spaces go; a
// name too long for a file system (200 units, 240 bytes of UTF-8) keeps its extension and loses the
// end of its stem.
QString sanitize(const QString &name, const QString &fallback);

}  // namespace SafeFileName

#pragma once

#include <QString>

// Texts from outside that are shown as they are (names, file names, message
// texts) can carry invisible characters that change what the reader sees:
// a right-to-left override turns "gpj.exe" into "exe.jpg". These helpers
// take them out before anything is shown or saved.
namespace DisplayText {

// True for the characters that reorder or embed text: the bidi embeddings
// and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069).
bool isBidiControl(char32_t c);

// `text` without bidi controls; every other character stays, so marks such
// as U+200E keep their meaning. For message texts.
QString withoutBidiControls(const QString &text);

// `text` without format characters (Unicode category Cf, the bidi controls
// among them) and control characters, except what makes emoji sequences: a
// zero-width joiner between two emoji and the tags of a flag. For names and
// file names, which are one line of plain text.
QString plain(const QString &text);

}  // namespace DisplayText

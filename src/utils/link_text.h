#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// Web addresses inside message texts: finding them, cutting off the
// punctuation that follows them in a sentence, and handing them to the
// system's browser. Widget-free, so painted bubbles can use it as well.
namespace LinkText {

struct Run {
    QString text;
    bool isLink = false;

    bool operator==(const Run &other) const = default;
};

// The text as plain and link runs in order; concatenated they give the text
// back. A text without addresses is one plain run (none when it is empty).
QList<Run> split(const QString &text);

// Drops trailing sentence punctuation; a closing parenthesis stays when the
// address's parentheses balance.
QString trimUrl(QString url);

// The address as the browser would get it: trimmed, "https://" put in front
// of "www.", and only http or https with a host. Empty (invalid) otherwise.
QUrl openableUrl(const QString &address);

// Opens the address in the system's browser. Anything but http(s) is refused
// (a message must not launch local files or scripts). true when handed on.
bool open(const QString &address);

// The system opener (QDesktopServices::openUrl) unless replaced; returns the
// one it replaces. An empty function restores the system opener.
using Opener = std::function<bool(const QUrl &)>;
Opener setOpener(Opener opener);

}  // namespace LinkText

#pragma once

#include "models/message.h"

#include <QList>
#include <QString>

// The right-click menu of a message and the small rules around it, free of
// widgets so that every condition can be checked with plain values.
namespace MessageActions {

inline constexpr qint64 kRecallWindowMs = 120000;  // two minutes

struct MenuItem {
    QString value;  // "copy", "copy_image", "save_image", "quote", "forward", ...
    QString text;
    bool red = false;

    bool operator==(const MenuItem &) const = default;
};

struct MenuContext {
    QString myId;
    bool isGroup = false;
    int myRole = 0;  // 0 member, 1 administrator, 2 owner
    qint64 nowMs = 0;
};

// The items offered for `m`, in menu order. Recalled and system messages
// have no menu: the list is empty.
QList<MenuItem> menuFor(const Message &m, const MenuContext &ctx);
QStringList menuValues(const Message &m, const MenuContext &ctx);

bool isMine(const Message &m, const QString &myId);
bool recallable(const Message &m, const QString &myId, qint64 nowMs);

// Whether a message goes out when a selection is forwarded.
bool forwardable(const Message &m);

// The conversation-list preview of the message that is now the newest.
QString previewOf(const Message &m);

// The one-line text of the quote bar.
QString quoteLine(const Message &m);

}  // namespace MessageActions

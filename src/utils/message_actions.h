#pragma once

#include "models/message.h"

#include <QDateTime>
#include <QJsonValue>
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
    QString note{};  // a second line under the text (phone sheet)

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

// The phone's long-press sheet for `m`, in sheet order, ending with "取消"
// ("cancel"). Empty for recalled and system messages, which have no menu.
QList<MenuItem> phoneMenuFor(const Message &m, const MenuContext &ctx);
QStringList phoneMenuValues(const Message &m, const MenuContext &ctx);

// Whether the server has confirmed the message (it has its own id).
bool confirmed(const Message &m);

bool isMine(const Message &m, const QString &myId);
bool recallable(const Message &m, const QString &myId, qint64 nowMs);

// Whether a message goes out when a selection is forwarded. Voice clips are
// forwarded only where the menu offers it (the phone).
bool forwardable(const Message &m, bool withVoice = false);

// What a finished forward tells the user: the counts when anything failed.
QString forwardSummary(int sent, int failed, int targets);

// The conversation-list preview of the message that is now the newest.
QString previewOf(const Message &m);

// The one-line text of the quote bar.
QString quoteLine(const Message &m);
// The phone's quote text, bar and bubble: the kind in brackets, with the
// file's or card's name after it.
QString phoneQuoteLine(const Message &m);

// When a reader read a message ("read_at": epoch milliseconds as a number or
// as text): "HH:mm" today, else month/day ("3/7"); empty when absent or 0.
QString readAtText(const QJsonValue &readAt, const QDateTime &now);

}  // namespace MessageActions

#pragma once

// The server's WebSocket events, each decoded once from its frame into a
// typed value. Consumers subscribe to these (through WsEvents) and never read
// a frame's keys themselves.
//
// Where the keys of one event disagree, the decoder keeps both readings and
// the consumer takes the one its rules name:
//   new_message sender  `senderId` ("sender_id", else "from_user"): the
//                       conversation list; `fromUser` ("from_user", else
//                       "sender_id"): notifications; the open chat reads the
//                       message record (`message.fromUser`, "from_user" only).
//   new_message receiver `receiverId` ("receiver_id", else "to_user"): the
//                       list; the open chat reads `message.toUser`.
//   new_message time    `listTimeMs` (an integral "created_at", seconds when
//                       below 10^12): the list; the chat takes the record's
//                       `message.createdAt` in milliseconds. Both are held
//                       to the years 1970 to 9999 (json::kMaxTimeMs).
//   new_message kind    `listKind` ("kind", else "msg_type", else "text"): the
//                       list preview; `message.kind` ("kind", else "text"):
//                       notifications and the chat.

#include "models/comment_record.h"
#include "models/message.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace ws {

// 2 is a group chat; a missing or unreadable value is a one-to-one chat.
int chatTypeOf(const QJsonValue &v);

struct NewMessage {
    Message message;  // Message::fromJson of the payload
    int chatType = 1;
    QString groupId;
    QString senderId;
    QString fromUser;
    QString receiverId;
    std::optional<qint64> listTimeMs;  // absent when "created_at" is not an integer
    QString listKind;
    QString senderName;  // "sender_name", for notification titles
    bool mentionAll = false;
    QStringList mentions;
    bool isGroup() const { return chatType == 2; }
};

struct MessageRead {
    QStringList messageIds;  // as sent, trimmed; empty ids dropped
    int chatType = 1;
    std::optional<QString> readerId;  // non-empty "reader_id"
};

struct ConvRead {
    QStringList peerIds;
    QStringList groupIds;
};

// A message that is gone for everybody: recalled, or deleted by both or by
// an administrator.
struct MessageGone {
    enum Kind { Recalled, BothDeleted, AdminDeleted };
    Kind kind = Recalled;
    QString id;
};

struct GroupUpdated {
    QString groupId;
    std::optional<QString> name;       // present only when it changed
    std::optional<QString> avatarUrl;  // present only when it changed
    QStringList membersRemoved;
    QJsonObject changes;  // everything else of "changes", for the group screens
};

struct GroupDissolved {
    QString groupId;
};

// "friend_request" and "friend_accepted"
struct FriendsChanged {
    bool accepted = false;
    QJsonObject data;
};

struct NewMoment {
    QJsonObject data;
    QString userId;  // the author, "user_id"
};

// "moment_liked": someone liked a moment of this user's.
struct MomentLiked {
    QString momentId;
    QString userId;
    QString nickname;
};

// "moment_commented": a comment under a moment this user wrote or commented on.
struct MomentCommented {
    QString momentId;
    CommentRecord comment;
};

struct Presence {
    QString userId;
    bool online = false;
    std::optional<qint64> lastSeen;
};

struct Typing {
    QString from;
};

// "message_ack": the server stored a message of this user's.
struct MessageAck {
    QString id;
    QString clientMsgId;
    QString conversationId;
    std::optional<qint64> createdAt;
};

// The call signalling ("call_*"), handed on whole to the call service.
struct CallSignal {
    QString type;
    QJsonObject data;
};

// Frames of a type nobody handles, and frames whose data is unusable.
struct Ignored {};

using Event = std::variant<Ignored, NewMessage, MessageRead, ConvRead, MessageGone, GroupUpdated,
                           GroupDissolved, FriendsChanged, NewMoment, MomentLiked, MomentCommented,
                           Presence, Typing, MessageAck, CallSignal>;

// Decodes one frame. An event whose data cannot be used (no id, a list that
// is not a list) is Ignored, with one "[ws] " log line naming what is wrong.
Event decode(const QString &type, const QJsonObject &data);

}  // namespace ws

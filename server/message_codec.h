#pragma once

#include "chat_directory.h"

#include <QJsonObject>
#include <optional>

struct ServerContext;
class Statement;

// A stored message and its JSON form for one viewer.
struct MessageRow {
    qint64 id = 0;
    Chat chat;
    qint64 fromUser = 0;
    qint64 toUser = 0;
    QString clientMsgId;
    QString kind;
    QString content;
    QString mediaUrl;
    QJsonObject meta;
    QJsonObject replyTo;
    QStringList mentions;
    bool mentionAll = false;
    qint64 createdAt = 0;
    bool recalled = false;
    bool deleted = false;
};

class MessageCodec {
public:
    // Column list to select (alias m) for read().
    static const char *columns();
    static MessageRow read(const Statement &st);
    static std::optional<MessageRow> load(ServerContext &ctx, qint64 id);

    // The record with every key clients read ("created_at" in ms), as `viewer` sees it.
    static QJsonObject toJson(ServerContext &ctx, const MessageRow &m, qint64 viewer);
    // The conversation-list preview text of a message.
    static QString preview(ServerContext &ctx, const MessageRow &m, qint64 viewer);
    // Whether `viewer` may see the message at all (participant, not deleted or hidden).
    static bool visibleTo(ServerContext &ctx, const MessageRow &m, qint64 viewer);
};

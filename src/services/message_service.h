#pragma once

#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The optional parts of an outgoing message; a field left empty is not sent.
struct SendOptions {
    bool toGroup = false;
    std::optional<QString> mediaUrl;
    std::optional<QJsonObject> meta;
    QString replyTo;       // id of the quoted message
    QStringList mentions;  // user ids, "all" for everyone
    QString clientMsgId;   // a fresh one is made when empty
};

// Sending, paging back through history, recall and the three deletions.
// Every failure is the REST client's ApiException.
class MessageService {
public:
    static constexpr int kHistoryPageSize = 30;
    // The most the server sends in one page: asked for when more messages
    // than a page share the cursor's second.
    static constexpr int kLargestHistoryPage = 100;

    // A random UUID (version 4) without braces, used as "client_msg_id".
    static QString newClientMsgId();

    // POST /messages; completes with the created message (callers read "id").
    // Content is sent when present, even when empty (pictures have none).
    static QCoro::Task<QJsonObject> send(std::optional<QString> content, QString msgType,
                                         QString targetId, SendOptions options = {});

    // One page of older messages, in the server's order. `beforeMs` is epoch
    // milliseconds; the server takes whole seconds.
    static QCoro::Task<QList<QJsonObject>> history(std::optional<qint64> beforeMs, int chatType,
                                                   QString groupId = {}, QString peerId = {},
                                                   int limit = kHistoryPageSize);

    // Who in the group read the message, in the server's order; objects only.
    static QCoro::Task<QList<UserRecord>> readers(QString messageId);

    static QCoro::Task<> recall(QString messageId);
    // POST /conversations/<key>/clear: the history up to now is gone for
    // this user on every device.
    static QCoro::Task<> clearConversation(QString conversationKey);
    static QCoro::Task<> deleteSelf(QString messageId);
    static QCoro::Task<> deleteBoth(QString messageId);
    static QCoro::Task<> adminDelete(QString messageId);
};

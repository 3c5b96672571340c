#pragma once

// One entry of the conversation list in its three forms: the server's JSON
// object, this in-memory record and the cache row (ConversationItem::Row).

#include <QJsonObject>
#include <QString>
#include <optional>

class ConversationItem {
public:
    // The cache row, column for column; nullable columns are optionals.
    struct Row {
        QString id;
        QString kind = QStringLiteral("p2p");
        std::optional<QString> peerId;
        std::optional<QString> groupId;
        std::optional<QString> name;
        std::optional<QString> avatar;
        std::optional<QString> lastMessage;
        std::optional<qint64> lastTime;
        std::optional<qint64> sortTime;
        std::optional<qint64> unread;
        std::optional<int> pinned;
        std::optional<int> muted;
        std::optional<QString> draft;
        std::optional<qint64> clearedAt;
        std::optional<QString> lastSenderId;
        std::optional<int> lastReadByPeer;  // null, 0 or 1
        std::optional<QString> lastMessageId;
        std::optional<qint64> updatedAt;

        bool operator==(const Row &) const = default;
    };

    // Fields to replace in copyWith(); unset members keep the original value.
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> kind{};
        std::optional<QString> peerId{};
        std::optional<QString> groupId{};
        std::optional<QString> name{};
        std::optional<QString> avatar{};
        std::optional<QString> lastMessage{};
        std::optional<qint64> lastTime{};
        std::optional<qint64> sortTime{};
        std::optional<qint64> unread{};
        std::optional<bool> pinned{};
        std::optional<bool> muted{};
        std::optional<QString> draft{};
        std::optional<qint64> clearedAt{};
        std::optional<bool> official{};
        std::optional<QString> lastSenderId{};
        std::optional<bool> lastReadByPeer{};
        std::optional<QString> lastMessageId{};
        std::optional<bool> mentioned{};
    };

    QString id;                            // conversation key, opaque
    QString kind = QStringLiteral("p2p");  // "p2p", "group" or "official"
    std::optional<QString> peerId;
    std::optional<QString> groupId;
    QString name;
    std::optional<QString> avatar;
    std::optional<QString> lastMessage;
    std::optional<qint64> lastTime;  // epoch ms
    std::optional<qint64> sortTime;  // epoch ms
    qint64 unread = 0;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> draft;
    std::optional<qint64> clearedAt;  // kept as the server sent it
    bool official = false;            // not cached
    std::optional<QString> lastSenderId;
    std::optional<bool> lastReadByPeer;  // absent: no receipt, or the last message is not mine
    std::optional<QString> lastMessageId;
    bool mentioned = false;  // runtime only

    static ConversationItem fromJson(const QJsonObject &o);
    // `nowMs` stamps "updated_at"; negative means the current time.
    Row toRow(qint64 nowMs = -1) const;
    static ConversationItem fromRow(const Row &r);
    ConversationItem copyWith(const Changes &c) const;

    // Keys the client forms itself when it opens a chat it has no entry for.
    static QString p2pKey(const QString &peerId);
    static QString groupKey(const QString &groupId);
    // From a server key "p2p:a:b…" (three parts or more) its last part; a
    // two-part key gives none.
    static std::optional<QString> peerIdFromKey(const QString &key);
    // From "group:" + id, the id.
    static std::optional<QString> groupIdFromKey(const QString &key);

    bool operator==(const ConversationItem &) const = default;
};

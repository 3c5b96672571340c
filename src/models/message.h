#pragma once

// One chat message in its three forms: the server's JSON object, this
// in-memory record and the cache row (Message::Row, bound directly by LocalDB).

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class Message {
public:
    // Local send status; never sent to the server.
    enum Status : int { Sending = 0, Sent = 1, Failed = 2 };

    // The cache row, column for column. Nullable columns are optionals; the
    // flags are kept as the stored integers so that a row read back is
    // exactly what was written.
    struct Row {
        QString id;
        std::optional<QString> clientMsgId;
        QString conversationId;
        QString fromUser;
        std::optional<QString> toUser;
        std::optional<QString> groupId;
        QString kind = QStringLiteral("text");
        std::optional<QString> content;
        std::optional<QString> mediaUrl;
        std::optional<QString> meta;  // the cache keeps no meta: always null when written here
        int status = Sent;
        qint64 createdAt = 0;
        int recalled = 0;
        int deleted = 0;
        int readByPeer = 0;
        qint64 readCount = 0;

        bool operator==(const Row &) const = default;
    };

    // Fields to replace in copyWith(); unset members keep the original value.
    // Use with designated initializers: m.copyWith({.recalled = true}).
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> clientMsgId{};
        std::optional<QString> conversationId{};
        std::optional<QString> fromUser{};
        std::optional<QString> toUser{};
        std::optional<QString> groupId{};
        std::optional<QString> kind{};
        std::optional<QString> content{};
        std::optional<QString> mediaUrl{};
        std::optional<QJsonObject> meta{};
        std::optional<QJsonObject> replyTo{};
        std::optional<QStringList> mentions{};
        std::optional<qint64> createdAt{};
        std::optional<bool> recalled{};
        std::optional<bool> deleted{};
        std::optional<int> status{};
        std::optional<bool> readByPeer{};
        std::optional<qint64> readCount{};
    };

    QString id;  // "tmp_" + client id until the server confirms it
    std::optional<QString> clientMsgId;
    QString conversationId;
    QString fromUser;
    std::optional<QString> toUser;
    std::optional<QString> groupId;
    QString kind = QStringLiteral("text");
    std::optional<QString> content;
    std::optional<QString> mediaUrl;
    std::optional<QJsonObject> meta;
    std::optional<QJsonObject> replyTo;
    std::optional<QStringList> mentions;  // "all" mentions everybody
    qint64 createdAt = 0;                 // epoch ms
    bool recalled = false;
    bool deleted = false;
    int status = Sent;
    bool readByPeer = false;
    qint64 readCount = 0;

    static Message fromJson(const QJsonObject &o);
    Row toRow() const;
    static Message fromRow(const Row &r);
    Message copyWith(const Changes &c) const;

    // Where a one-line preview is shown. They differ only in files and cards:
    //   List          "[文件]", "[名片] " + content (conversation list, quotes)
    //   Notification  "[文件] " + content, a card shows its content (cards, toasts)
    //   Favorite      the file name, else "[文件]"; a card shows its content
    enum class PreviewStyle { List, Notification, Favorite };

    // The one-line text the conversation list shows for this message.
    QString previewText() const;
    // The one preview rule, for a kind and content taken from anywhere (events,
    // rows, favourites). Pictures, voice and video show "[图片]", "[语音]",
    // "[视频]"; text, system and unknown kinds their content.
    static QString previewFor(const QString &kind, const QString &content,
                              PreviewStyle style = PreviewStyle::List);

    // The server form, with the keys fromJson reads (status is not part of it).
    QJsonObject toJson() const;

    bool operator==(const Message &) const = default;
};

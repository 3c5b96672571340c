#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>

struct ServerContext;
class QWebSocket;

// Every open WebSocket by user. Fans events out to all sockets of the users
// concerned, answers pings and relays typing and call signalling between users.
class EventHub : public QObject {
    Q_OBJECT
public:
    explicit EventHub(ServerContext &ctx, QObject *parent = nullptr);
    ~EventHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);

    void send(qint64 userId, const QString &type, const QJsonObject &data);
    void sendToUsers(const QList<qint64> &userIds, const QString &type, const QJsonObject &data);
    bool isOnline(qint64 userId) const { return sockets_.contains(userId); }
    // Closes every socket of the user (ban, sign-out of the last session).
    void disconnectUser(qint64 userId);
    int socketCount() const { return int(owner_.size()); }
    // Sends every socket a close frame with the going-away code (the server stops).
    void closeAll();

private:
    static constexpr qint64 kMaxBacklog = 16LL << 20;
    void deliver(QWebSocket *socket, const QString &text);
    void onText(QWebSocket *socket, const QString &text);
    void onClosed(QWebSocket *socket);
    void relay(qint64 from, const QString &type, QJsonObject data, QWebSocket *socket);
    void sendError(QWebSocket *socket, int code, const QString &msg, const QString &refType = {});
    void announcePresence(qint64 userId, bool online, qint64 lastSeen);
    static QByteArray frame(const QString &type, const QJsonObject &data);

    ServerContext &ctx_;
    QHash<qint64, QList<QWebSocket *>> sockets_;
    QHash<QWebSocket *, qint64> owner_;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <optional>

enum class WsState;
class WsClient;

// The two rail badges that are not conversations: friend requests not yet
// looked at, and moments posted since the moments tab was last opened. The
// times they were last looked at are kept per user in the preferences. Read
// from the server when the socket connects, kept current from its events.
class SocialBadgesState : public QObject {
    Q_OBJECT
public:
    static inline const QString kFriendSeenPrefix = QStringLiteral("friend_req_seen_at_");
    static inline const QString kMomentsSeenPrefix = QStringLiteral("moments_seen_at_");

    explicit SocialBadgesState(QObject *parent = nullptr);

    int pendingFriendRequests() const { return pendingFriendRequests_; }
    bool hasNewMoments() const { return hasNewMoments_; }
    qint64 friendRequestsSeenAt() const { return friendRequestsSeenAt_; }
    qint64 momentsSeenAt() const { return momentsSeenAt_; }

    // Once per instance: reads both badges now, again each time the socket
    // comes up, and follows the socket's events.
    void bindWs(WsClient &ws);
    void bindWs();

    // Never throw: failures keep the previous badge. Reading for another user
    // than the badges' clears them first.
    QCoro::Task<> refreshPendingFriendRequests();
    void clearPendingFriendRequests();
    void loadMomentSeenAt();
    QCoro::Task<> checkNewMomentsSinceLastSeen();
    void clearNewMoments();

    // Forgets both badges and the seen times read, for the next user.
    void clear();

Q_SIGNALS:
    void changed();

private:
    void _onWsState(WsState state);
    void _followUser();
    void _loadFriendSeenAt();
    void _markNewMoments();

    int pendingFriendRequests_ = 0;
    qint64 friendRequestsSeenAt_ = 0;
    std::optional<QString> friendSeenKey_;  // the key last read; none before the first read
    bool hasNewMoments_ = false;
    qint64 momentsSeenAt_ = 0;
    std::optional<QString> momentsSeenKey_;
    std::optional<QString> owner_;  // the user these badges are for
    // NOLINTNEXTLINE(modernize-use-default-member-init): opaque enum here; the constructor sets it
    WsState lastWsState_;
    bool bound_ = false;
    bool sawConnect_ = false;
    qint64 boundAt_ = 0;  // when binding asked for the badges
};

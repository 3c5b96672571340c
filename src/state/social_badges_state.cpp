#include "state/social_badges_state.h"

#include "platform/preferences.h"
#include "services/friend_service.h"
#include "services/moment_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

namespace {

const char *const kTag = "[badges] ";
constexpr qint64 kFreshAfterBindMs = 10000;

// A request is pending while its status is 0, "0", missing or "pending".
bool isPending(const QJsonObject &request) {
    const QJsonValue s = request.value(QLatin1String("status"));
    if (s.isUndefined() || s.isNull()) {
        return true;
    }
    if (s.isDouble()) {
        return s.toDouble() == 0;
    }
    if (s.isString()) {
        const QString t = s.toString();
        return t == QLatin1String("0") ||
               t.compare(QLatin1String("pending"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

QString currentUserId() {
    return TokenStore::userId().value_or(QString());
}

// No user, no key: nothing is read or stored.
QString seenKey(const QString &prefix) {
    const QString uid = currentUserId();
    return uid.isEmpty() ? QString() : prefix + uid;
}

qint64 readSeen(const QString &key) {
    if (key.isEmpty()) {
        return 0;
    }
    return Preferences::store().value(key, 0).toLongLong();
}

void writeSeen(const QString &key, qint64 value) {
    if (key.isEmpty()) {
        return;
    }
    Preferences::store().setValue(key, value);
    Preferences::flush();
}

}  // namespace

SocialBadgesState::SocialBadgesState(QObject *parent)
    : QObject(parent), lastWsState_(WsState::idle) {}

void SocialBadgesState::bindWs() {
    bindWs(WsClient::instance());
}

void SocialBadgesState::bindWs(WsClient &ws) {
    if (bound_) {
        return;
    }
    bound_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    connect(&events, &WsEvents::friendsChanged, this,
            [this] { startDetached(refreshPendingFriendRequests(), kTag); });
    connect(&events, &WsEvents::newMoment, this, [this] { _markNewMoments(); });
    boundAt_ = QDateTime::currentMSecsSinceEpoch();
    startDetached(refreshPendingFriendRequests(), kTag);
    loadMomentSeenAt();
    startDetached(checkNewMomentsSinceLastSeen(), kTag);
    connect(&ws, &WsClient::stateChanged, this, &SocialBadgesState::_onWsState);
}

void SocialBadgesState::_onWsState(WsState state) {
    const bool cameUp = state == WsState::connected && lastWsState_ != WsState::connected;
    lastWsState_ = state;
    if (!cameUp) {
        return;
    }
    // Binding has just asked: the socket's first connection right after it
    // does not ask again. Every reconnection does.
    const bool first = !sawConnect_;
    sawConnect_ = true;
    if (first && QDateTime::currentMSecsSinceEpoch() - boundAt_ < kFreshAfterBindMs) {
        return;
    }
    startDetached(refreshPendingFriendRequests(), kTag);
    startDetached(checkNewMomentsSinceLastSeen(), kTag);
}

void SocialBadgesState::_followUser() {
    const QString uid = currentUserId();
    if (owner_ && *owner_ != uid) {
        clear();  // never show one account's badges to another
    }
    owner_ = uid;
}

void SocialBadgesState::_markNewMoments() {
    if (!hasNewMoments_) {
        hasNewMoments_ = true;
        Q_EMIT changed();
    }
}

void SocialBadgesState::_loadFriendSeenAt() {
    const QString key = seenKey(kFriendSeenPrefix);
    if (friendSeenKey_ == key) {
        return;
    }
    friendSeenKey_ = key;
    if (!key.isEmpty()) {
        friendRequestsSeenAt_ = readSeen(key);
    }
}

QCoro::Task<> SocialBadgesState::refreshPendingFriendRequests() {
    QPointer<SocialBadgesState> self(this);
    try {
        _followUser();
        _loadFriendSeenAt();
        const QList<QJsonObject> requests = co_await FriendService::listRequests();
        if (!self) {
            co_return;
        }
        int count = 0;
        for (const QJsonObject &r : requests) {
            if (!isPending(r)) {
                continue;
            }
            const qint64 created = json::tsMs(r.value(QLatin1String("created_at"))).value_or(0);
            if (created >= 1 && created <= friendRequestsSeenAt_) {
                continue;  // already looked at
            }
            ++count;
        }
        pendingFriendRequests_ = count;
        Q_EMIT changed();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friend requests not read:" << e.what();
    }
}

void SocialBadgesState::clearPendingFriendRequests() {
    friendRequestsSeenAt_ = QDateTime::currentMSecsSinceEpoch();
    const bool was = pendingFriendRequests_ != 0;
    pendingFriendRequests_ = 0;
    if (was) {
        Q_EMIT changed();
    }
    writeSeen(seenKey(kFriendSeenPrefix), friendRequestsSeenAt_);
}

void SocialBadgesState::loadMomentSeenAt() {
    const QString key = seenKey(kMomentsSeenPrefix);
    if (momentsSeenKey_ == key) {
        return;
    }
    momentsSeenKey_ = key;
    if (!key.isEmpty()) {
        momentsSeenAt_ = readSeen(key);
    }
}

QCoro::Task<> SocialBadgesState::checkNewMomentsSinceLastSeen() {
    QPointer<SocialBadgesState> self(this);
    _followUser();
    if (hasNewMoments_) {
        co_return;
    }
    try {
        loadMomentSeenAt();
        const bool any = co_await MomentService::hasNew(momentsSeenAt_);
        if (self && any) {
            _markNewMoments();
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "new moments not checked:" << e.what();
    }
}

void SocialBadgesState::clearNewMoments() {
    momentsSeenAt_ = QDateTime::currentMSecsSinceEpoch();
    const bool was = hasNewMoments_;
    hasNewMoments_ = false;
    if (was) {
        Q_EMIT changed();
    }
    writeSeen(seenKey(kMomentsSeenPrefix), momentsSeenAt_);
}

void SocialBadgesState::clear() {
    const bool was = pendingFriendRequests_ != 0 || hasNewMoments_;
    pendingFriendRequests_ = 0;
    friendRequestsSeenAt_ = 0;
    friendSeenKey_.reset();
    hasNewMoments_ = false;
    momentsSeenAt_ = 0;
    momentsSeenKey_.reset();
    owner_.reset();
    if (was) {
        Q_EMIT changed();
    }
}

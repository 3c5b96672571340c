// ConversationState: the rail badges that are not conversations, unseen friend
// requests and new moments, with their per-user seen times.

#include "platform/preferences.h"
#include "services/friend_service.h"
#include "services/moment_service.h"
#include "state/conversation_state.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <QPointer>

namespace {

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

}  // namespace

qint64 ConversationState::_readSeen(const QString &key) {
    if (key.isEmpty()) {
        return 0;
    }
    return Preferences::store().value(key, 0).toLongLong();
}

void ConversationState::_writeSeen(const QString &key, qint64 value) {
    // No user, no key: nothing is stored.
    if (key.isEmpty()) {
        return;
    }
    Preferences::store().setValue(key, value);
    Preferences::flush();
}

void ConversationState::_loadFriendSeenAt() {
    const QString uid = _currentUserId();
    const QString key = uid.isEmpty() ? QString() : kFriendSeenPrefix + uid;
    if (friendSeenKey_ == key) {
        return;
    }
    friendSeenKey_ = key;
    if (!key.isEmpty()) {
        friendRequestsSeenAt_ = _readSeen(key);
    }
}

QCoro::Task<> ConversationState::refreshPendingFriendRequests() {
    QPointer<ConversationState> self(this);
    try {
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
        _notify();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[conv] friend requests not read:" << e.what();
    }
}

void ConversationState::clearPendingFriendRequests() {
    friendRequestsSeenAt_ = QDateTime::currentMSecsSinceEpoch();
    const bool was = pendingFriendRequests_ != 0;
    pendingFriendRequests_ = 0;
    if (was) {
        _notify();
    }
    const QString uid = _currentUserId();
    if (!uid.isEmpty()) {
        _writeSeen(kFriendSeenPrefix + uid, friendRequestsSeenAt_);
    }
}

void ConversationState::loadMomentSeenAt() {
    const QString uid = _currentUserId();
    const QString key = uid.isEmpty() ? QString() : kMomentsSeenPrefix + uid;
    if (momentsSeenKey_ == key) {
        return;
    }
    momentsSeenKey_ = key;
    if (!key.isEmpty()) {
        momentsSeenAt_ = _readSeen(key);
    }
}

QCoro::Task<> ConversationState::checkNewMomentsSinceLastSeen() {
    QPointer<ConversationState> self(this);
    if (hasNewMoments_) {
        co_return;
    }
    try {
        loadMomentSeenAt();
        const bool any = co_await MomentService::hasNew(momentsSeenAt_);
        if (self && any && !hasNewMoments_) {
            hasNewMoments_ = true;
            _notify();
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "[conv] new moments not checked:" << e.what();
    }
}

void ConversationState::clearNewMoments() {
    momentsSeenAt_ = QDateTime::currentMSecsSinceEpoch();
    const bool was = hasNewMoments_;
    hasNewMoments_ = false;
    if (was) {
        _notify();
    }
    const QString uid = _currentUserId();
    if (!uid.isEmpty()) {
        _writeSeen(kMomentsSeenPrefix + uid, momentsSeenAt_);
    }
}

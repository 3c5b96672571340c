#include "state/conversation_state.h"

#include "models/user_record.h"

#include "services/api_client.h"
#include "services/api_exception.h"
#include "services/friend_service.h"
#include "services/local_db.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "utils/async.h"
#include "utils/json_read.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString convPath(const QString &key, const char *tail = nullptr) {
    QString p = QStringLiteral("/conversations/") + ApiClient::seg(key);
    if (tail) {
        p += QLatin1String(tail);
    }
    return p;
}

// The friend list for remarks; a failure only means no remarks this time.
QCoro::Task<QList<QJsonObject>> friendsOrEmpty() {
    try {
        co_return co_await FriendService::listFriends();
    } catch (const std::exception &) {
        co_return QList<QJsonObject>{};
    }
}

}  // namespace

ConversationState::ConversationState(QObject *parent)
    : QObject(parent), lastWsState_(WsState::idle) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &ConversationState::flushCacheWrites);
    // Every change of which rows there are is announced as a reset.
    connect(this, &ConversationState::listReset, this, [this] { indexDirty_ = true; });
}

ConversationState::~ConversationState() {
    flushCacheWrites();
    // Callers waiting for a running refresh are released now, directly: a
    // queued wake-up aimed at this object would be dropped with it, and their
    // coroutines would wait for good.
    refreshFinished_ = refreshStarted_;
    _releaseWaiters();
}

void ConversationState::_releaseWaiters() {
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(refreshWaiters_, {});
    for (const std::coroutine_handle<> waiter : waiting) {
        waiter.resume();
    }
}

int ConversationState::indexOf(const QString &key) const {
    for (int i = 0; i < int(items_.size()); ++i) {
        if (items_[i]->id == key) {
            return i;
        }
    }
    return -1;
}

const ConversationItem *ConversationState::find(const QString &key) const {
    const int i = indexOf(key);
    return i < 0 ? nullptr : items_[i].get();
}

QList<ConversationItem> ConversationState::items() const {
    QList<ConversationItem> out;
    out.reserve(qsizetype(items_.size()));
    for (const auto &c : items_) {
        out.append(*c);
    }
    return out;
}

int ConversationState::unreadMessages() const {
    qint64 sum = 0;
    for (const auto &c : items_) {
        if (!c->muted) {
            sum += c->unread;
        }
    }
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

std::optional<qint64> ConversationState::lastAppliedAt(const QString &key) const {
    const auto it = lastAppliedAt_.constFind(key);
    if (it == lastAppliedAt_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool ConversationState::sortsBefore(const ConversationItem &a, const ConversationItem &b) {
    if (a.pinned != b.pinned) {
        return a.pinned;
    }
    if (a.lastTime.has_value() != b.lastTime.has_value()) {
        return a.lastTime.has_value();
    }
    const qint64 sa = a.sortTime.value_or(0);
    const qint64 sb = b.sortTime.value_or(0);
    if (sa != sb) {
        return sa > sb;
    }
    return a.id < b.id;
}

namespace {
bool rowBefore(const std::unique_ptr<ConversationItem> &a,
               const std::unique_ptr<ConversationItem> &b) {
    return ConversationState::sortsBefore(*a, *b);
}
}  // namespace

void ConversationState::_keepBounded() {
    if (items_.size() > std::size_t(kMaxConversations)) {
        qInfo() << "[conv] keeping the first" << kMaxConversations << "of" << items_.size()
                << "conversations";
        items_.resize(std::size_t(kMaxConversations));
    }
}

void ConversationState::_sortItems() {
    std::stable_sort(items_.begin(), items_.end(), rowBefore);
}

void ConversationState::_placeRow(int row) {
    // The rest of the list is in order, so one removal and one ordered
    // insertion gives what a full sort would.
    const auto &item = items_[row];
    const auto begin = items_.begin();
    int to = row;
    if (row > 0 && !rowBefore(items_[row - 1], item)) {
        to = int(std::upper_bound(begin, begin + row, item, rowBefore) - begin);
    } else if (row + 1 < int(items_.size()) && !rowBefore(item, items_[row + 1])) {
        to = int(std::lower_bound(begin + row + 1, items_.end(), item, rowBefore) - begin) - 1;
    }
    const QString key = item->id;
    if (to < row) {
        std::rotate(begin + to, begin + row, begin + row + 1);
    } else if (to > row) {
        std::rotate(begin + row, begin + row + 1, begin + to + 1);
    }
    if (to != row) {
        Q_EMIT itemMoved(row, to);
    }
    Q_EMIT itemChanged(key);
}

const ConversationItem *ConversationState::findChat(const QString &groupId,
                                                    const QString &peerId) const {
    if (indexDirty_) {
        // Rows stay where they are in memory, so the index only changes with
        // the set of rows; the first row for a target wins, as a scan would.
        byGroup_.clear();
        byPeer_.clear();
        for (const auto &row : items_) {
            const ConversationItem *c = row.get();
            if (c->kind == QLatin1String("group")) {
                if (c->groupId && !byGroup_.contains(*c->groupId)) {
                    byGroup_.insert(*c->groupId, c);
                }
            } else if (c->peerId && !byPeer_.contains(*c->peerId)) {
                byPeer_.insert(*c->peerId, c);
            }
        }
        indexDirty_ = false;
    }
    if (!groupId.isEmpty()) {
        return byGroup_.value(groupId, nullptr);
    }
    return peerId.isEmpty() ? nullptr : byPeer_.value(peerId, nullptr);
}

int ConversationState::_rowOf(const ConversationItem *item) const {
    if (item) {
        for (int i = 0; i < int(items_.size()); ++i) {
            if (items_[i].get() == item) {
                return i;
            }
        }
    }
    return -1;
}

int ConversationState::_findByTarget(const QString &groupId, const QString &peerId) const {
    return _rowOf(findChat(groupId, peerId));
}

void ConversationState::_notify() {
    Q_EMIT changed();
    PushService::instance().setIosBadge(unreadMessages());
}

// ---- refresh ----

QCoro::Task<> ConversationState::refresh() {
    QPointer<ConversationState> self(this);
    if (!refreshInFlight_) {
        refreshInFlight_ = true;
        const quint64 run = ++refreshStarted_;
        startDetached(_runRefresh(run), "[conv] ");
    }
    const quint64 mine = refreshStarted_;
    while (self && refreshFinished_ < mine) {
        co_await RefreshEnded{this};
    }
}

QCoro::Task<> ConversationState::_runRefresh(quint64 run) {
    QPointer<ConversationState> self(this);
    bool followUp = false;
    try {
        followUp = co_await _refreshInternal();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[conv] refresh failed:" << e.what();
    }
    if (!self) {
        co_return;
    }
    refreshFinished_ = run;
    refreshInFlight_ = false;
    refreshEndedAt_ = nowMs();
    Q_EMIT refreshFinished();
    if (self) {
        self->_releaseWaiters();
    }
    if (followUp && self) {
        startDetached(refresh(), "[conv] ");
    }
}

QCoro::Task<bool> ConversationState::_refreshInternal() {
    QPointer<ConversationState> self(this);
    const QString owner = _currentUserId();
    if (listOwner_ && *listOwner_ != owner) {
        clear();  // never show one account's list to another
    }
    listOwner_ = owner;
    loading_ = true;
    _notify();
    const qint64 now = nowMs();
    const qint64 seq0 = newMessageSeq_;
    eventDuringRefresh_ = false;

    try {
        // Both requests are under way before either is awaited.
        QCoro::Task<QJsonValue> convTask =
            ApiClient::instance().get(QStringLiteral("/conversations"));
        QCoro::Task<QList<QJsonObject>> friendsTask = friendsOrEmpty();
        const QJsonValue answer = co_await std::move(convTask);
        const QList<QJsonObject> friends = co_await std::move(friendsTask);
        if (!self) {
            co_return false;
        }

        QHash<QString, QString> remarks;
        for (const QJsonObject &f : friends) {
            const UserRecord friendRow(f);
            const QString id = friendRow.friendRowId();
            const QString remark = friendRow.remark();
            if (!id.isEmpty() && !remark.isEmpty()) {
                remarks.insert(id, remark);
            }
        }
        const QSet<QString> mentioned = _mentionedKeys();
        QHash<QString, QString> drafts;
        for (const auto &c : items_) {
            if (c->draft && !c->draft->isEmpty()) {
                drafts.insert(c->id, *c->draft);
            }
        }

        std::vector<std::unique_ptr<ConversationItem>> fresh;
        if (answer.isArray()) {
            const QJsonArray arr = answer.toArray();
            fresh.reserve(std::size_t(arr.size()));
            const qint64 graceFloor = now - qint64(timings_.justReadGrace.count());
            for (const QJsonValue &v : arr) {
                if (!v.isObject()) {
                    continue;
                }
                ConversationItem c = ConversationItem::fromJson(v.toObject());
                if (c.kind != QLatin1String("group") && c.peerId) {
                    const auto r = remarks.constFind(*c.peerId);
                    if (r != remarks.constEnd()) {
                        c.name = *r;
                    }
                }
                const auto jr = justReadAt_.constFind(c.id);
                if (jr != justReadAt_.constEnd() && *jr >= graceFloor) {
                    c.unread = 0;
                }
                const auto d = drafts.constFind(c.id);
                if (d != drafts.constEnd()) {
                    c.draft = *d;
                }
                qint64 &applied = lastAppliedAt_[c.id];
                applied = std::max(applied, c.lastTime.value_or(0));
                fresh.push_back(std::make_unique<ConversationItem>(std::move(c)));
            }
        }
        items_ = std::move(fresh);
        _carryMentions(mentioned);
        _sortItems();
        _keepBounded();
        Q_EMIT listReset();

        // Rows queued before this answer are older than it: write them first.
        flushCacheWrites();
        QList<ConversationItem::Row> rows;
        rows.reserve(qsizetype(items_.size()));
        const qint64 stamp = nowMs();
        for (const auto &c : items_) {
            rows.append(c->toRow(stamp));
        }
        LocalDB::instance().upsertConversations(rows);
    } catch (const ApiException &e) {
        if (!self) {
            co_return false;
        }
        qInfo().noquote() << "[conv] refresh failed, showing the cache:" << e.msg();
        flushCacheWrites();
        std::vector<std::unique_ptr<ConversationItem>> cached;
        const auto rows = LocalDB::instance().listConversations();
        cached.reserve(std::size_t(rows.size()));
        for (const auto &r : rows) {
            cached.push_back(std::make_unique<ConversationItem>(ConversationItem::fromRow(r)));
        }
        const QSet<QString> mentioned = _mentionedKeys();
        items_ = std::move(cached);
        _carryMentions(mentioned);
        _sortItems();
        _keepBounded();
        Q_EMIT listReset();
    } catch (const std::exception &e) {
        qInfo().noquote() << "[conv] refresh failed:" << e.what();
    }
    if (!self) {
        co_return false;
    }

    loading_ = false;
    _notify();
    // Events applied meanwhile went to the list this answer replaced: one more
    // refresh brings them back, and only one.
    const bool quiet = newMessageSeq_ == seq0 && !eventDuringRefresh_;
    eventDuringRefresh_ = false;
    if (quiet || rerunPending_) {
        rerunPending_ = false;
        co_return false;
    }
    rerunPending_ = true;
    co_return true;
}

QSet<QString> ConversationState::_mentionedKeys() const {
    QSet<QString> keys;
    for (const auto &c : items_) {
        if (c->mentioned) {
            keys.insert(c->id);
        }
    }
    return keys;
}

void ConversationState::_carryMentions(const QSet<QString> &keys) {
    // The server does not know about mentions; a marker lasts while the
    // conversation still has unread messages.
    if (keys.isEmpty()) {
        return;
    }
    for (const auto &c : items_) {
        if (c->unread > 0 && keys.contains(c->id)) {
            c->mentioned = true;
        }
    }
}

void ConversationState::_refreshForEvent() {
    // A refresh already under way may have been answered before this event's
    // change reached the server; its follow-up picks the change up.
    if (refreshInFlight_) {
        eventDuringRefresh_ = true;
        return;
    }
    startDetached(refresh(), "[conv] ");
}

void ConversationState::clear() {
    items_.clear();
    lastAppliedAt_.clear();
    recentIds_.clear();
    recentOrder_.clear();
    justReadAt_.clear();
    rerunPending_ = false;
    // Rows of the previous user must not reach the next one's cache.
    flushTimer_.stop();
    cacheOps_.clear();
    pendingUpsert_.clear();
    Q_EMIT listReset();
    _notify();
}

// ---- list actions ----

void ConversationState::markRead(const QString &key) {
    const int i = indexOf(key);
    if (i < 0) {
        return;
    }
    justReadAt_.insert(key, nowMs());
    startDetached(ApiClient::instance().post(convPath(key, "/read")), "[conv] ");
    ConversationItem &c = *items_[i];
    c.unread = 0;
    c.mentioned = false;
    Q_EMIT itemChanged(key);
    _notify();
    _storeLater(c);
}

QCoro::Task<> ConversationState::togglePin(QString key) {
    QPointer<ConversationState> self(this);
    const int i = indexOf(key);
    if (i < 0) {
        co_return;
    }
    const bool old = items_[i]->pinned;
    const bool now = !old;
    items_[i]->pinned = now;
    _placeRow(i);
    _notify();
    try {
        QString path = convPath(key, "/pin");
        std::optional<QJsonValue> body = QJsonValue(QJsonObject{{QStringLiteral("pinned"), now}});
        co_await ApiClient::instance().post(std::move(path), std::move(body));
    } catch (const std::exception &) {
        if (self) {
            const int j = indexOf(key);
            if (j >= 0) {
                items_[j]->pinned = old;
                _placeRow(j);
            }
            _notify();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    if (const int j = indexOf(key); j >= 0) {
        _storeLater(*items_[j]);
    }
}

QCoro::Task<> ConversationState::toggleMute(QString key, bool muted) {
    QPointer<ConversationState> self(this);
    const int i = indexOf(key);
    if (i < 0) {
        co_return;
    }
    items_[i]->muted = muted;
    Q_EMIT itemChanged(key);
    _notify();
    try {
        QString path = convPath(key, "/mute");
        std::optional<QJsonValue> body = QJsonValue(QJsonObject{{QStringLiteral("muted"), muted}});
        co_await ApiClient::instance().post(std::move(path), std::move(body));
    } catch (const std::exception &) {
        if (self) {
            const int j = indexOf(key);
            if (j >= 0) {
                items_[j]->muted = !muted;
                Q_EMIT itemChanged(key);
            }
            _notify();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    if (const int j = indexOf(key); j >= 0) {
        _storeLater(*items_[j]);
    }
}

QCoro::Task<> ConversationState::deleteConversation(QString key) {
    QPointer<ConversationState> self(this);
    const int i = indexOf(key);
    if (i < 0) {
        co_return;
    }
    std::unique_ptr<ConversationItem> removed = std::move(items_[i]);
    items_.erase(items_.begin() + i);
    Q_EMIT listReset();
    _notify();
    try {
        QString path = convPath(key);
        QVariantMap noQuery;
        co_await ApiClient::instance().del(std::move(path), std::move(noQuery));
    } catch (const std::exception &) {
        if (self) {
            // Back where the order puts it (its old row unless the list changed
            // meanwhile); a refresh may already have brought it back.
            if (indexOf(key) < 0) {
                const auto at = std::lower_bound(items_.begin(), items_.end(), removed, rowBefore);
                items_.insert(at, std::move(removed));
                Q_EMIT listReset();
            }
            _notify();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    CacheOp op;
    op.kind = CacheOp::Delete;
    op.key = key;
    _queue(std::move(op));
}

void ConversationState::removeLocalByGroupId(const QString &groupId) {
    const auto n = std::erase_if(
        items_, [&](const std::unique_ptr<ConversationItem> &c) { return c->groupId == groupId; });
    if (n > 0) {
        Q_EMIT listReset();
    }
    _notify();
    CacheOp op;
    op.kind = CacheOp::DeleteGroup;
    op.key = groupId;
    _queue(std::move(op));
}

void ConversationState::onMessageDeleted(const QString &key, const QString &deletedId,
                                         std::optional<QString> newLastId,
                                         std::optional<QString> newPreview,
                                         std::optional<qint64> newTime) {
    const int i = indexOf(key);
    if (i < 0) {
        return;
    }
    ConversationItem &c = *items_[i];
    if (c.lastMessageId && *c.lastMessageId != deletedId) {
        return;  // the preview shows another message
    }
    c.lastMessage = std::move(newPreview);
    c.lastTime = newTime;
    if (newTime) {
        c.sortTime = newTime;
    }
    c.lastMessageId = std::move(newLastId);
    c.lastSenderId.reset();
    c.lastReadByPeer.reset();
    _storeLater(c);
    _placeRow(i);
    _notify();
}

std::optional<QString> ConversationState::draftFor(const QString &groupId,
                                                   const QString &peerId) const {
    const int i = _findByTarget(groupId, peerId);
    if (i < 0) {
        return std::nullopt;
    }
    return items_[i]->draft;
}

void ConversationState::setDraft(const QString &groupId, const QString &peerId,
                                 const QString &text) {
    const int i = _findByTarget(groupId, peerId);
    if (i < 0) {
        return;
    }
    std::optional<QString> draft;
    if (!text.trimmed().isEmpty()) {
        draft = text;
    }
    ConversationItem &c = *items_[i];
    if (c.draft == draft) {
        return;
    }
    c.draft = std::move(draft);
    Q_EMIT itemChanged(c.id);
    _notify();
    _storeLater(*items_[i]);
}

// ---- cache writes ----

void ConversationState::_storeLater(const ConversationItem &item) {
    const auto it = pendingUpsert_.constFind(item.id);
    if (it != pendingUpsert_.constEnd()) {
        cacheOps_[*it].row = item.toRow();
        return;
    }
    CacheOp op;
    op.kind = CacheOp::Upsert;
    op.key = item.id;
    op.row = item.toRow();
    pendingUpsert_.insert(item.id, cacheOps_.size());
    cacheOps_.append(std::move(op));
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void ConversationState::_queue(CacheOp op) {
    // A later upsert of a deleted row must not be merged into one queued
    // before the delete.
    if (op.kind == CacheOp::Delete) {
        pendingUpsert_.remove(op.key);
    } else if (op.kind == CacheOp::DeleteGroup) {
        pendingUpsert_.clear();
    }
    cacheOps_.append(std::move(op));
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void ConversationState::flushCacheWrites() {
    flushTimer_.stop();
    if (cacheOps_.isEmpty()) {
        return;
    }
    const QList<CacheOp> ops = std::move(cacheOps_);
    cacheOps_.clear();
    pendingUpsert_.clear();
    // Fire and forget: a failed write changes nothing in memory.
    LocalDB &db = LocalDB::instance();
    db.batch([&] {
        for (const CacheOp &op : ops) {
            switch (op.kind) {
                case CacheOp::Upsert:
                    db.upsertConversation(op.row);
                    break;
                case CacheOp::Delete:
                    db.deleteConversation(op.key);
                    break;
                case CacheOp::DeleteGroup:
                    db.deleteConversationByGroupId(op.key);
                    break;
                case CacheOp::MarkMessageRead:
                    db.markMessageRead(op.chatType, op.key, op.reader);
                    break;
            }
        }
        return true;
    });
}

// ---- binding ----

void ConversationState::bindWs() {
    bindWs(WsClient::instance());
}

void ConversationState::bindWs(WsClient &ws) {
    if (bound_) {
        return;
    }
    bound_ = true;
    _bindEvents();
    connect(&ws, &WsClient::stateChanged, this, &ConversationState::_onWsState);
}

void ConversationState::_onWsState(WsState state) {
    const bool cameUp = state == WsState::connected && lastWsState_ != WsState::connected;
    lastWsState_ = state;
    if (!cameUp) {
        return;
    }
    const bool first = !sawConnect_;
    sawConnect_ = true;
    // At start the shell has just asked for the list: the socket's first
    // connection does not ask again. Every reconnection does.
    const bool fresh =
        refreshInFlight_ ||
        (refreshEndedAt_ > 0 && nowMs() - refreshEndedAt_ < qint64(timings_.freshList.count()));
    if (first && fresh) {
        return;
    }
    startDetached(refresh(), "[conv] ");
}

QString ConversationState::_currentUserId() {
    return TokenStore::userId().value_or(QString());
}

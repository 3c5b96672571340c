#include "state/chat_session.h"

#include "models/card_record.h"
#include "models/quote_record.h"
#include "services/api_exception.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/upload_service.h"
#include "services/ws_client.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "state/message_store.h"
#include "utils/message_actions.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <algorithm>
#include <limits>

ChatSession::ChatSession(ConversationItem item, ConversationState *conversations,
                         std::function<QString()> me, QObject *parent)
    : QObject(parent), item_(std::move(item)), conversations_(conversations), me_(std::move(me)) {
    // What becomes of messages sent from here matters from the first one on,
    // also before the chat listens to live events.
    MessageStore &store = MessageStore::instance();
    links_ = {
        connect(&store, &MessageStore::sent, this, &ChatSession::_onSent),
        connect(&store, &MessageStore::refused, this, &ChatSession::_onRefused),
        connect(&store, &MessageStore::requeued, this, &ChatSession::_onRequeued),
        connect(&store, &MessageStore::allCleared, this, &ChatSession::_onAllCleared),
    };
}

void ChatSession::_onAllCleared() {
    // What was typed and not yet sent lives in the outbox, not in the history.
    QList<Message> unsent;
    for (const Message &m : std::as_const(messages_)) {
        if (m.status != Message::Sent) {
            unsent.append(m);
        }
    }
    messages_ = std::move(unsent);
    hasMore_ = false;
    Q_EMIT messagesChanged();
    Q_EMIT stateChanged();
}

ChatSession::~ChatSession() {
    close();
}

void ChatSession::open() {
    if (opened_ || closed_) {
        return;
    }
    opened_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    links_ += {
        connect(&events, &WsEvents::newMessage, this, &ChatSession::onNewMessage),
        connect(&events, &WsEvents::messageGone, this, &ChatSession::onGone),
        connect(&events, &WsEvents::messageRead, this, &ChatSession::onRead),
    };
}

void ChatSession::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    jumpCancelled_ = true;
    for (const QMetaObject::Connection &c : std::as_const(links_)) {
        disconnect(c);
    }
    links_.clear();
}

int ChatSession::indexOf(const QString &id) const {
    if (id.isEmpty()) {
        return -1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (!indexed_) {
            _reindex();
        }
        const auto it = idAt_.constFind(id);
        if (it == idAt_.cend()) {
            return -1;
        }
        const qint64 i = it.value() + base_;
        if (i >= 0 && i < messages_.size() && messages_.at(i).id == id) {
            return int(i);
        }
        indexed_ = false;  // out of date: rebuilt once
    }
    return -1;
}

int ChatSession::indexByClientId(const QString &cid) const {
    if (cid.isEmpty()) {
        return -1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (!indexed_) {
            _reindex();
        }
        const auto it = cidAt_.constFind(cid);
        if (it == cidAt_.cend()) {
            return -1;
        }
        const qint64 i = it.value() + base_;
        if (i >= 0 && i < messages_.size() &&
            messages_.at(i).clientMsgId.value_or(QString()) == cid) {
            return int(i);
        }
        indexed_ = false;
    }
    return -1;
}

void ChatSession::_reindex() const {
    idAt_.clear();
    cidAt_.clear();
    idAt_.reserve(messages_.size());
    base_ = 0;
    // From the oldest up, so that of two equal ids the newer one is found.
    for (qsizetype i = messages_.size() - 1; i >= 0; --i) {
        const Message &m = messages_.at(i);
        if (!m.id.isEmpty()) {
            idAt_.insert(m.id, i);
        }
        if (m.clientMsgId && !m.clientMsgId->isEmpty()) {
            cidAt_.insert(*m.clientMsgId, i);
        }
    }
    indexed_ = true;
}

void ChatSession::_prepend(const Message &m) {
    messages_.prepend(m);
    ++changes_.newer;
    if (indexed_) {
        ++base_;
        if (!m.id.isEmpty()) {
            idAt_.insert(m.id, -base_);
        }
        if (m.clientMsgId && !m.clientMsgId->isEmpty()) {
            cidAt_.insert(*m.clientMsgId, -base_);
        }
    }
}

void ChatSession::_replaceAt(int at, const Message &m) {
    const Message &old = messages_.at(at);
    if (old.id != m.id) {
        _reset();  // rows are known by id
    } else if (old.clientMsgId != m.clientMsgId) {
        indexed_ = false;
    }
    messages_[at] = m;
    _touched(at);
}

void ChatSession::_touched(int at) {
    changes_.updated.insert(messages_.at(at).id);
}

void ChatSession::_reset() {
    changes_.reset = true;
    indexed_ = false;
}

ChatSession::Changes ChatSession::takeChanges() {
    Changes c = std::move(changes_);
    changes_ = Changes();
    return c;
}

// ---- loading

void ChatSession::loadCached() {
    messages_ = MessageStore::instance().cachedMessages(key(), groupId(), peerId());
    if (hasNewer_) {
        hasNewer_ = false;  // back at the newest end: older ones are paged again
        hasMore_ = true;
        Q_EMIT stateChanged();
    }
    _reset();
    Q_EMIT messagesChanged();
}

namespace {
int g_windowForTests = 0;
}  // namespace

void ChatSession::setWindowForTests(int messages) {
    g_windowForTests = messages;
}

int ChatSession::windowSize() {
    return g_windowForTests > 0 ? g_windowForTests : kWindow;
}

void ChatSession::_trimNewest() {
    qsizetype drop = messages_.size() - windowSize();
    if (drop <= 0) {
        return;
    }
    const qint64 edge = messages_.at(drop - 1).createdAt;
    while (drop < messages_.size() && messages_.at(drop).createdAt == edge) {
        ++drop;
    }
    if (drop >= messages_.size()) {
        return;  // one moment holds more than the window: nothing can go
    }
    messages_.remove(0, drop);
    base_ -= drop;
    changes_.droppedNewer += int(drop);
    hasNewer_ = true;
    indexed_ = false;
}

void ChatSession::_trimOldest() {
    qsizetype keep = windowSize();
    if (messages_.size() <= keep) {
        return;
    }
    const qint64 edge = messages_.at(keep).createdAt;
    while (keep > 0 && messages_.at(keep - 1).createdAt == edge) {
        --keep;
    }
    if (keep == 0) {
        return;
    }
    changes_.droppedOlder += int(messages_.size() - keep);
    messages_.resize(keep);
    hasMore_ = true;
    indexed_ = false;
}

void ChatSession::loadNewer() {
    if (!hasNewer_ || closed_ || messages_.isEmpty()) {
        return;
    }
    MessageStore &store = MessageStore::instance();
    store.flush();
    const qint64 newest = messages_.first().createdAt;
    const QList<Message::Row> rows =
        LocalDB::instance().messagesAfter(item_.id, newest, LocalDB::kPageSize);
    QList<Message> fresh;  // oldest first
    for (const Message::Row &r : rows) {
        if (indexOf(r.id) < 0) {
            fresh.append(Message::fromRow(r));
        }
    }
    if (rows.size() < LocalDB::kPageSize) {
        // The newest end: this user's unsent messages come last, as at opening.
        hasNewer_ = false;
        for (const Message &m : store.unsent(item_.id)) {
            if (indexByClientId(m.clientMsgId.value_or(QString())) < 0) {
                fresh.append(m);
            }
        }
    }
    for (const Message &m : std::as_const(fresh)) {
        _prepend(m);
    }
    _trimOldest();
    Q_EMIT stateChanged();
    Q_EMIT messagesChanged();
}

bool ChatSession::_appendOlder(QList<Message> fresh) {
    if (fresh.isEmpty()) {
        return true;
    }
    if (!messages_.isEmpty()) {
        const qint64 oldest = messages_.last().createdAt;
        if (std::any_of(fresh.cbegin(), fresh.cend(),
                        [oldest](const Message &m) { return m.createdAt > oldest; })) {
            return false;  // not all older: the whole list is sorted again
        }
    }
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const Message &a, const Message &b) { return a.createdAt > b.createdAt; });
    for (const Message &m : fresh) {
        messages_.append(m);
        ++changes_.older;
        if (indexed_) {
            const qint64 key = messages_.size() - 1 - base_;
            if (!m.id.isEmpty() && !idAt_.contains(m.id)) {
                idAt_.insert(m.id, key);
            }
            if (m.clientMsgId && !m.clientMsgId->isEmpty() && !cidAt_.contains(*m.clientMsgId)) {
                cidAt_.insert(*m.clientMsgId, key);
            }
        }
    }
    return true;
}

QCoro::Task<std::optional<ChatSession::BackPage>> ChatSession::_pageBack(
    std::optional<qint64> cursor, int limit, QSet<QString> known) {
    QPointer<ChatSession> self(this);
    const int chatType = isGroup() ? 2 : 1;
    BackPage out;
    // The server pages by whole seconds and sends the cursor's second
    // again. When more messages than a page share that second, a page
    // back brings only known ones: the same second is asked for with the
    // largest page, and if even that is not enough, paging goes on below
    // the second (the server cannot send the rest of it).
    for (int step = 0; step < 3; ++step) {
        QString gid = groupId();
        QString pid = peerId();
        const QList<QJsonObject> page = co_await MessageService::history(
            cursor, chatType, std::move(gid), std::move(pid), limit);
        if (!self) {
            co_return std::nullopt;
        }
        out.fetched.clear();
        out.fetched.reserve(page.size());
        out.limit = limit;
        QStringList ids;
        for (const QJsonObject &o : page) {
            out.fetched.append(Message::fromJson(o));
            out.fetched.last().conversationId = item_.id;
            ids.append(out.fetched.last().id);
        }
        MessageStore::instance().flush();
        out.deleted = LocalDB::instance().deletedAmong(ids);
        if (!cursor || page.size() < limit || _bringsNew(out.fetched, out.deleted, known)) {
            break;
        }
        if (limit < MessageService::kLargestHistoryPage) {
            limit = MessageService::kLargestHistoryPage;
            continue;
        }
        const qint64 second = *cursor / 1000;
        if (second <= 1) {
            break;
        }
        qInfo().noquote() << "[chat] more than" << limit
                          << "messages in one second; paging on below it";
        cursor = second * 1000 - 1;
        limit = MessageService::kHistoryPageSize;
    }
    co_return out;
}

QCoro::Task<> ChatSession::loadHistory(std::optional<qint64> beforeMs) {
    if (loading_ || closed_) {
        co_return;
    }
    QPointer<ChatSession> self(this);
    loading_ = true;
    ++historyRequests_;
    Q_EMIT stateChanged();
    try {
        const std::optional<BackPage> page =
            co_await _pageBack(beforeMs, MessageService::kHistoryPageSize, {});
        if (!page) {
            co_return;
        }
        if (!beforeMs) {
            newestFetched_ = true;
        }
        if (page->fetched.isEmpty()) {
            if (beforeMs) {
                hasMore_ = false;
            }
        } else {
            if (beforeMs) {
                _mergeOlder(page->fetched, page->deleted);
            } else {
                _mergeNewest(page->fetched, page->deleted);
            }
            Q_EMIT messagesChanged();
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "[chat] history failed:" << e.what();
    }
    if (self) {
        loading_ = false;
        Q_EMIT stateChanged();
    }
}

bool ChatSession::_bringsNew(const QList<Message> &fetched, const QSet<QString> &deleted,
                             const QSet<QString> &known) const {
    return std::any_of(fetched.cbegin(), fetched.cend(), [&](const Message &m) {
        return indexOf(m.id) < 0 && !deleted.contains(m.id) && !known.contains(m.id);
    });
}

// ---- jumping far back

std::optional<ChatSession::JumpResult> ChatSession::_jumpWithinWindow(
    std::optional<qint64> dayStartMs) const {
    if (messages_.isEmpty()) {
        return std::nullopt;
    }
    if (!dayStartMs) {
        // The window reaches the first message when nothing is older.
        if (hasMore_) {
            return std::nullopt;
        }
        return JumpResult{Jump::Shown, messages_.last().id};
    }
    // The window holds the day's start when it reaches back before it (or to
    // the first message), and its first message when anything after it is held.
    if (hasMore_ && messages_.last().createdAt >= *dayStartMs) {
        return std::nullopt;
    }
    for (qsizetype i = messages_.size() - 1; i >= 0; --i) {
        if (messages_.at(i).createdAt >= *dayStartMs) {
            return JumpResult{Jump::Shown, messages_.at(i).id};
        }
    }
    if (hasNewer_) {
        return std::nullopt;  // later than the window: in the cache above it
    }
    return JumpResult{Jump::NothingAfter, {}};
}

QCoro::Task<ChatSession::JumpResult> ChatSession::jumpTo(std::optional<qint64> dayStartMs) {
    if (loading_ || closed_) {
        co_return JumpResult{};
    }
    if (const std::optional<JumpResult> near = _jumpWithinWindow(dayStartMs)) {
        co_return *near;
    }
    QPointer<ChatSession> self(this);
    loading_ = true;
    jumping_ = true;
    jumpCancelled_ = false;
    Q_EMIT stateChanged();
    MessageStore &store = MessageStore::instance();
    store.flush();
    // The cache holds every message from the newest down to the oldest held
    // once the newest page came: paging starts there, else at the newest.
    std::optional<qint64> cursor;
    if (newestFetched_ && !messages_.isEmpty()) {
        cursor = messages_.last().createdAt;
    }
    qint64 reached = cursor.value_or(std::numeric_limits<qint64>::max());
    bool firstReached = false;
    int fetched = 0;
    QSet<QString> lastPage;
    JumpResult result{Jump::Failed, {}};
    try {
        while (!dayStartMs || reached >= *dayStartMs) {
            if (jumpCancelled_ || closed_) {
                result.outcome = Jump::Cancelled;
                break;
            }
            const std::optional<BackPage> page =
                co_await _pageBack(cursor, MessageService::kLargestHistoryPage, lastPage);
            if (!page) {
                co_return JumpResult{Jump::Cancelled, {}};
            }
            if (jumpCancelled_ || closed_) {
                result.outcome = Jump::Cancelled;
                break;
            }
            store.putNow(page->fetched);
            QSet<QString> ids;
            for (const Message &m : page->fetched) {
                ids.insert(m.id);
                if (!lastPage.contains(m.id) && indexOf(m.id) < 0) {
                    ++fetched;
                }
                reached = std::min(reached, m.createdAt);
            }
            Q_EMIT jumpProgress(fetched);
            if (page->fetched.size() < page->limit ||
                !_bringsNew(page->fetched, page->deleted, lastPage)) {
                firstReached = true;
                break;
            }
            lastPage = std::move(ids);
            cursor = reached;
        }
        if (result.outcome != Jump::Cancelled) {
            const qint64 after = dayStartMs ? *dayStartMs - 1 : std::numeric_limits<qint64>::min();
            result = _showFromCache(after, firstReached, reached);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "[chat] jump failed:" << e.what();
        result = JumpResult{Jump::Failed, {}};
    }
    if (self) {
        loading_ = false;
        jumping_ = false;
        Q_EMIT stateChanged();
    }
    co_return result;
}

ChatSession::JumpResult ChatSession::_showFromCache(qint64 afterMs, bool firstReached,
                                                    qint64 reachedMs) {
    MessageStore &store = MessageStore::instance();
    store.flush();
    const QList<Message::Row> rows =
        LocalDB::instance().messagesAfter(item_.id, afterMs, kJumpWindow);
    if (rows.isEmpty()) {
        return JumpResult{Jump::NothingAfter, {}};
    }
    QList<Message> window;
    window.reserve(rows.size());
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        window.append(Message::fromRow(rows.at(i)));
    }
    const bool newestEnd = rows.size() < kJumpWindow;
    if (newestEnd) {
        // This user's unsent messages come last, as at opening.
        for (const Message &m : store.unsent(item_.id)) {
            window.prepend(m);
        }
    }
    messages_ = std::move(window);
    hasNewer_ = !newestEnd;
    // Nothing is older when paging reached the first message and the
    // window starts there.
    hasMore_ = !(firstReached && rows.first().createdAt <= reachedMs);
    _reset();
    Q_EMIT messagesChanged();
    return JumpResult{Jump::Shown, rows.first().id};
}

void ChatSession::_mergeOlder(const QList<Message> &fetched, const QSet<QString> &deleted) {
    // The server rounds "before" to whole seconds and sends the cursor's
    // second again: a page back with nothing new is the end as well.
    if (!_bringsNew(fetched, deleted)) {
        hasMore_ = false;
    }
    MessageStore::instance().putNow(fetched);
    // Only the page is touched: known messages change in place, the others
    // go below the oldest.
    QList<Message> fresh;
    QHash<QString, qsizetype> freshAt;
    for (const Message &m : fetched) {
        if (deleted.contains(m.id)) {
            continue;
        }
        if (const int at = indexOf(m.id); at >= 0) {
            _replaceAt(at, m);
        } else if (const auto it = freshAt.constFind(m.id); it != freshAt.cend()) {
            fresh[it.value()] = m;
        } else {
            freshAt.insert(m.id, fresh.size());
            fresh.append(m);
        }
    }
    if (!_appendOlder(fresh)) {
        QList<Message> merged = messages_ + fresh;
        std::stable_sort(merged.begin(), merged.end(), [](const Message &a, const Message &b) {
            return a.createdAt > b.createdAt;
        });
        messages_ = std::move(merged);
        _reset();
    }
    _trimNewest();
}

void ChatSession::_mergeNewest(const QList<Message> &fetched, const QSet<QString> &deleted) {
    if (hasNewer_) {
        // Reading far back: the newest page waits in the cache for the way down.
        MessageStore::instance().putNow(fetched);
        return;
    }
    // Merged against the list of this moment: events that arrived during the
    // request are kept, fetched messages win by id.
    QList<Message> merged = messages_;
    QHash<QString, int> at;
    for (int i = 0; i < merged.size(); ++i) {
        at.insert(merged.at(i).id, i);
    }
    if (fetched.size() >= MessageService::kHistoryPageSize) {
        // Below the newest page the cache may have gaps: messages that came
        // while the program was not running never reached it. Cached
        // messages older than the page are paged from the server instead.
        qint64 oldestFetched = fetched.first().createdAt;
        for (const Message &m : fetched) {
            oldestFetched = std::min(oldestFetched, m.createdAt);
        }
        QList<Message> kept;
        for (const Message &m : merged) {
            if (m.status != Message::Sent || m.createdAt >= oldestFetched) {
                kept.append(m);
            }
        }
        if (kept.size() != merged.size()) {
            merged = std::move(kept);
            at.clear();
            for (int i = 0; i < merged.size(); ++i) {
                at.insert(merged.at(i).id, i);
            }
            hasMore_ = true;
        }
    }
    MessageStore::instance().putNow(fetched);
    for (const Message &m : fetched) {
        if (deleted.contains(m.id)) {
            continue;
        }
        if (const auto it = at.constFind(m.id); it != at.cend()) {
            merged[it.value()] = m;
        } else {
            at.insert(m.id, int(merged.size()));
            merged.append(m);
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Message &a, const Message &b) { return a.createdAt > b.createdAt; });
    messages_ = std::move(merged);
    _reset();
}

// ---- live events

bool ChatSession::_ours(const Message &m, int chatType, const QString &gid) const {
    if (isGroup()) {
        return chatType == 2 && !gid.isEmpty() && gid == groupId();
    }
    if (chatType != 1 || !gid.isEmpty() || peerId().isEmpty()) {
        return false;
    }
    const QString me = me_ ? me_() : QString();
    const QString to = m.toUser.value_or(QString());
    return (m.fromUser == peerId() && (to.isEmpty() || to == me)) ||
           (!me.isEmpty() && m.fromUser == me && to == peerId());
}

void ChatSession::onNewMessage(const ws::NewMessage &e) {
    if (closed_ || !_ours(e.message, e.chatType, e.groupId.trimmed())) {
        return;
    }
    Message m = e.message;
    m.conversationId = item_.id;
    if (hasNewer_ && indexOf(m.id) < 0) {
        // The window is far back: kept in the cache until the user comes down.
        MessageStore::instance().put(m);
        Q_EMIT arrived(m, true);
        return;
    }
    int at = indexOf(m.id);
    if (at < 0) {
        at = indexByClientId(m.clientMsgId.value_or(QString()));
    }
    const bool added = at < 0;
    if (added) {
        _prepend(m);
    } else {
        // The server's echo of my own send replaces the unconfirmed copy.
        _replaceAt(at, m);
    }
    MessageStore::instance().put(m);
    Q_EMIT messagesChanged();
    Q_EMIT arrived(m, added);
}

void ChatSession::_rewriteQuotes(const QString &id, const QString &text) {
    for (qsizetype i = 0; i < messages_.size(); ++i) {
        const std::optional<QJsonObject> &quote = messages_.at(i).replyTo;
        if (quote && QuoteRecord(*quote).id() == id) {
            messages_[i].replyTo = QuoteRecord(*quote).replacedBy(text).json();
            _touched(int(i));
        }
    }
}

void ChatSession::onGone(const ws::MessageGone &e) {
    if (closed_) {
        return;
    }
    MessageStore &store = MessageStore::instance();
    const int at = indexOf(e.id);
    if (e.kind == ws::MessageGone::Recalled) {
        if (at >= 0) {
            messages_[at].recalled = true;
            _touched(at);
        }
        _rewriteQuotes(e.id, QStringLiteral("消息已撤回"));
        store.markRecalled(e.id);
    } else {
        if (at >= 0) {
            messages_.removeAt(at);
            _reset();
        }
        _rewriteQuotes(e.id, QStringLiteral("消息已删除"));
        store.markDeleted(e.id, item_.id);
        fixPreviewAfterDelete(e.id);
    }
    Q_EMIT messagesChanged();
}

void ChatSession::onRead(const ws::MessageRead &e) {
    if (closed_) {
        return;
    }
    const QSet<QString> ids(e.messageIds.cbegin(), e.messageIds.cend());
    const QString reader = e.readerId.value_or(QString());
    bool changed = false;
    for (const QString &id : ids) {
        const int at = indexOf(id);
        if (at < 0) {
            continue;
        }
        Message &m = messages_[at];
        if (e.chatType == 2 && !reader.isEmpty()) {
            const QString k = m.id + QLatin1Char('|') + reader;
            if (!readKeys_.contains(k)) {
                readKeys_.insert(k);
                ++m.readCount;
                _touched(at);
                changed = true;
            }
        } else if (!m.readByPeer) {
            m.readByPeer = true;
            _touched(at);
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT messagesChanged();
    }
}

void ChatSession::fixPreviewAfterDelete(const QString &deletedId) {
    if (closed_ || !conversations_) {
        return;
    }
    const QList<Message> newest =
        hasNewer_ ? MessageStore::instance().cachedMessages(key(), groupId(), peerId())
                  : QList<Message>();
    const QList<Message> &list = hasNewer_ ? newest : messages_;
    if (list.isEmpty()) {
        conversations_->onMessageDeleted(item_.id, deletedId, std::nullopt, std::nullopt,
                                         std::nullopt);
    } else {
        const Message &top = list.first();
        conversations_->onMessageDeleted(item_.id, deletedId, top.id, top.previewText(),
                                         top.createdAt);
    }
}

// ---- unconfirmed messages

void ChatSession::insertPending(const Message &m) {
    if (hasNewer_) {
        loadCached();  // what is typed goes below the newest, so show the newest
    }
    _prepend(m);
    Q_EMIT messagesChanged();
}

void ChatSession::confirmSent(const QString &clientMsgId, const QString &serverId) {
    const int at = indexByClientId(clientMsgId);
    if (at < 0 || serverId.isEmpty()) {
        return;
    }
    _replaceAt(at, messages_.at(at).copyWith({.id = serverId, .status = int(Message::Sent)}));
    Q_EMIT messagesChanged();
}

void ChatSession::markFailed(const QString &clientMsgId) {
    const int at = indexByClientId(clientMsgId);
    if (at >= 0) {
        messages_[at].status = Message::Failed;
        _touched(at);
        Q_EMIT messagesChanged();
    }
}

void ChatSession::setRecalled(const QString &id) {
    const int at = indexOf(id);
    if (at >= 0) {
        _replaceAt(at, messages_.at(at).copyWith({.recalled = true}));
        Q_EMIT messagesChanged();
    }
}

void ChatSession::removeMessage(const QString &id) {
    const int at = indexOf(id);
    if (at >= 0) {
        messages_.removeAt(at);
        _reset();
        Q_EMIT messagesChanged();
    }
}

void ChatSession::_onSent(const QString &key, const QString &clientMsgId, const Message &stored) {
    if (key == item_.id) {
        confirmSent(clientMsgId, stored.id);
    }
}

void ChatSession::_onRefused(const QString &key, const QString &clientMsgId, const QString &error) {
    if (key != item_.id || indexByClientId(clientMsgId) < 0) {
        return;
    }
    markFailed(clientMsgId);
    Q_EMIT sendRefused(error);
}

void ChatSession::_onRequeued(const QString &key, const QString &clientMsgId) {
    const int at = key == item_.id ? indexByClientId(clientMsgId) : -1;
    if (at >= 0 && messages_.at(at).status == Message::Failed) {
        messages_[at].status = Message::Sending;
        _touched(at);
        Q_EMIT messagesChanged();
    }
}

// ---- sending

Message ChatSession::sendText(const QString &text, const std::optional<Message> &reply,
                              const QStringList &mentions, const QString &replySender) {
    const QString cid = MessageService::newClientMsgId();
    Message m;
    m.id = QStringLiteral("tmp_") + cid;
    m.clientMsgId = cid;
    m.conversationId = item_.id;
    m.fromUser = me_ ? me_() : QString();
    if (isGroup()) {
        m.groupId = groupId();
    } else {
        m.toUser = peerId();
    }
    m.kind = QStringLiteral("text");
    m.content = text;
    if (reply) {
        QJsonObject quote = QuoteRecord::of(*reply).json();
        if (!replySender.isEmpty()) {
            quote.insert(QStringLiteral("sender_name"), replySender);
        }
        m.replyTo = quote;
    }
    if (!mentions.isEmpty()) {
        m.mentions = mentions;
    }
    m.createdAt = QDateTime::currentMSecsSinceEpoch();
    m.status = Message::Sending;
    insertPending(m);
    MessageStore::instance().enqueue(m, isGroup() ? groupId() : peerId(), isGroup());
    return m;
}

QCoro::Task<> ChatSession::recall(QString id) {
    QPointer<ChatSession> self(this);
    QString mid = id;
    co_await MessageService::recall(std::move(mid));
    if (self && !self->closed_) {
        self->setRecalled(id);
    }
}

QCoro::Task<> ChatSession::deleteMessage(QString id, Deletion how) {
    QPointer<ChatSession> self(this);
    QString mid = id;
    switch (how) {
        case Deletion::AsAdmin:
            co_await MessageService::adminDelete(std::move(mid));
            break;
        case Deletion::ForBoth:
            co_await MessageService::deleteBoth(std::move(mid));
            break;
        case Deletion::ForMe:
            co_await MessageService::deleteSelf(std::move(mid));
            break;
    }
    if (!self || self->closed_) {
        co_return;
    }
    self->removeMessage(id);
    if (!MessageStore::instance().markDeleted(id, self->key())) {
        throw ApiException(-1, QStringLiteral("本地缓存写入失败"));
    }
    self->fixPreviewAfterDelete(id);
}

QCoro::Task<ChatSession::ForwardResult> ChatSession::forward(QList<Message> messages,
                                                             QList<ConversationItem> targets,
                                                             bool withVoice) {
    ForwardResult result;
    for (const ConversationItem &t : targets) {
        const bool toGroup = t.kind == QLatin1String("group");
        const QString target =
            toGroup ? t.groupId.value_or(QString()) : t.peerId.value_or(QString());
        if (target.isEmpty()) {
            ++result.failed;
            continue;
        }
        for (const Message &m : messages) {
            if (!MessageActions::forwardable(m, withVoice)) {
                continue;
            }
            SendOptions opts;
            opts.toGroup = toGroup;
            opts.mediaUrl = m.mediaUrl;
            opts.meta = m.meta;
            std::optional<QString> content = m.content;
            QString kind = m.kind;
            QString to = target;
            try {
                co_await MessageService::send(std::move(content), std::move(kind), std::move(to),
                                              std::move(opts));
                ++result.sent;
            } catch (const std::exception &e) {
                ++result.failed;
                qInfo().noquote() << "[chat] a forwarded copy failed:" << e.what();
            }
        }
    }
    co_return result;
}

void ChatSession::sendTyping() {
    if (!isGroup() && !peerId().isEmpty()) {
        WsClient::instance().send(QStringLiteral("typing"),
                                  QJsonObject{{QStringLiteral("to"), peerId()}});
    }
}

void ChatSession::retry(const QString &clientMsgId) {
    const int at = indexByClientId(clientMsgId);
    if (at < 0 || messages_.at(at).status != Message::Failed) {
        return;
    }
    messages_[at].status = Message::Sending;
    _touched(at);
    Q_EMIT messagesChanged();
    MessageStore &store = MessageStore::instance();
    if (!store.retry(clientMsgId)) {
        // Not in the outbox (failed before it existed): it goes in now.
        Message m = messages_.at(at);
        m.conversationId = item_.id;
        store.enqueue(m, isGroup() ? groupId() : peerId(), isGroup());
    }
}

namespace {

QCoro::Task<> sendTo(QString target, bool toGroup, std::optional<QString> content, QString kind,
                     std::optional<QString> mediaUrl, std::optional<QJsonObject> meta,
                     QString replyTo) {
    SendOptions opts;
    opts.toGroup = toGroup;
    opts.mediaUrl = std::move(mediaUrl);
    opts.meta = std::move(meta);
    opts.replyTo = std::move(replyTo);
    co_await MessageService::send(std::move(content), std::move(kind), std::move(target),
                                  std::move(opts));
}

}  // namespace

// Arguments of a co_await are named locals moved in: g++ 12 destroys
// temporaries of a co_await expression twice.

QCoro::Task<> ChatSession::sendSticker(QString url, QString replyTo) {
    QString target = isGroup() ? groupId() : peerId();
    std::optional<QString> content = QString();
    QString kind = QStringLiteral("image");
    std::optional<QString> media = std::move(url);
    co_await sendTo(std::move(target), isGroup(), std::move(content), std::move(kind),
                    std::move(media), std::nullopt, std::move(replyTo));
}

QCoro::Task<> ChatSession::sendCard(QJsonObject card, QString replyTo) {
    QString target = isGroup() ? groupId() : peerId();
    std::optional<QString> content = CardRecord(card).nickname();
    QString kind = QStringLiteral("card");
    std::optional<QJsonObject> meta = std::move(card);
    co_await sendTo(std::move(target), isGroup(), std::move(content), std::move(kind), std::nullopt,
                    std::move(meta), std::move(replyTo));
}

QCoro::Task<> ChatSession::sendVoice(QString path, int seconds, QPointer<UploadControl> control,
                                     QString replyTo) {
    QString target = isGroup() ? groupId() : peerId();
    const bool toGroup = isGroup();
    QString kind = QStringLiteral("voice");
    QString uploadKind = kind;
    const QString url =
        co_await UploadService::upload(std::move(uploadKind), std::move(path), std::move(control));
    if (url.isEmpty()) {
        throw ApiException(-1, QStringLiteral("上传失败"));
    }
    std::optional<QString> media = url;
    std::optional<QJsonObject> info = QJsonObject{{QStringLiteral("duration"), seconds}};
    std::optional<QString> content;
    co_await sendTo(std::move(target), toGroup, std::move(content), std::move(kind),
                    std::move(media), std::move(info), std::move(replyTo));
}

QCoro::Task<> ChatSession::sendUpload(QString kind, QString path, std::optional<QString> content,
                                      QJsonObject meta, QPointer<UploadControl> control,
                                      QString replyTo) {
    // Taken now: the chat may close while the file uploads.
    QString target = isGroup() ? groupId() : peerId();
    const bool toGroup = isGroup();
    QString uploadKind = kind;
    const QString url =
        co_await UploadService::upload(std::move(uploadKind), std::move(path), std::move(control));
    if (url.isEmpty()) {
        throw ApiException(-1, QStringLiteral("上传返回空 url"));
    }
    std::optional<QString> media = url;
    std::optional<QJsonObject> info = std::move(meta);
    co_await sendTo(std::move(target), toGroup, std::move(content), std::move(kind),
                    std::move(media), std::move(info), std::move(replyTo));
}

void ChatSession::clearShown() {
    messages_.clear();
    hasMore_ = false;
    Q_EMIT messagesChanged();
    Q_EMIT stateChanged();
}

#include "state/moments_feed_state.h"

#include "services/api_exception.h"
#include "services/moment_service.h"
#include "services/token_store.h"
#include "services/ws_events.h"
#include "utils/async.h"

#include <QPointer>
#include <exception>

namespace {

QJsonObject withLike(QJsonObject o, bool liked, int count) {
    o.insert(QStringLiteral("liked"), liked);
    o.insert(QStringLiteral("like_count"), std::max(0, count));
    return o;
}

}  // namespace

MomentsFeedState::MomentsFeedState(QObject *parent) : QObject(parent) {}

MomentsFeedState::MomentsFeedState(QString userId, QObject *parent)
    : QObject(parent), userId_(std::move(userId)) {}

int MomentsFeedState::indexOf(const QString &momentId) const {
    if (momentId.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i].id() == momentId) {
            return i;
        }
    }
    return -1;
}

bool MomentsFeedState::isOwn(const MomentRecord &m) {
    const std::optional<QString> &me = TokenStore::userId();
    return m.canDelete() || (me && !me->isEmpty() && m.authorId() == *me);
}

void MomentsFeedState::bindLive() {
    if (live_) {
        return;
    }
    live_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    connect(&events, &WsEvents::newMoment, this, &MomentsFeedState::_onNewMoment);
    connect(&events, &WsEvents::momentLiked, this, &MomentsFeedState::_onLiked);
    connect(&events, &WsEvents::momentCommented, this, &MomentsFeedState::_onCommented);
}

void MomentsFeedState::_onNewMoment(const ws::NewMoment &e) {
    if (isUserPage() && e.userId != userId_) {
        return;
    }
    if (!hasNewPosts_) {
        hasNewPosts_ = true;
        Q_EMIT newPostsChanged();
    }
}

void MomentsFeedState::_onLiked(const ws::MomentLiked &e) {
    if (indexOf(e.momentId) >= 0) {
        startDetached(refreshOne(e.momentId), "[moments] ");
    }
}

void MomentsFeedState::_onCommented(const ws::MomentCommented &e) {
    if (indexOf(e.momentId) >= 0) {
        startDetached(refreshOne(e.momentId), "[moments] ");
    }
}

QCoro::Task<> MomentsFeedState::load() {
    QPointer<MomentsFeedState> self(this);
    const int gen = ++generation_;
    loading_ = true;
    loadingMore_ = false;
    Q_EMIT busyChanged();
    QList<QJsonObject> page;
    try {
        if (isUserPage()) {
            QString uid = userId_;
            page = co_await MomentService::userMoments(std::move(uid));
        } else {
            int first = 1;
            int size = kPageSize;
            page = co_await MomentService::feedPage(first, size);
        }
    } catch (const std::exception &e) {
        if (self && gen == generation_) {
            loading_ = false;
            loadError_ = ApiException::textOf(e);
            Q_EMIT busyChanged();
            Q_EMIT loadFailed(loadError_);
        }
        co_return;
    }
    if (!self || gen != generation_) {
        co_return;
    }
    loadError_.clear();
    QList<MomentRecord> list;
    list.reserve(page.size());
    for (QJsonObject &o : page) {
        list.append(MomentRecord(std::move(o)));
    }
    items_ = _withPendingLikes(std::move(list));
    page_ = 1;
    hasMore_ = !isUserPage() && page.size() >= kPageSize;
    loading_ = false;
    loaded_ = true;
    const bool hadNew = std::exchange(hasNewPosts_, false);
    Q_EMIT reset();
    Q_EMIT busyChanged();
    if (hadNew) {
        Q_EMIT newPostsChanged();
    }
}

QCoro::Task<> MomentsFeedState::loadMore() {
    if (loading_ || loadingMore_ || !hasMore_ || isUserPage()) {
        co_return;
    }
    QPointer<MomentsFeedState> self(this);
    const int gen = generation_;
    loadingMore_ = true;
    Q_EMIT busyChanged();
    int next = page_ + 1;
    int size = kPageSize;
    QList<QJsonObject> page;
    try {
        page = co_await MomentService::feedPage(next, size);
    } catch (const std::exception &e) {
        if (self && gen == generation_) {
            loadingMore_ = false;
            Q_EMIT busyChanged();
            Q_EMIT loadFailed(ApiException::textOf(e));
        }
        co_return;
    }
    if (!self || gen != generation_) {
        co_return;
    }
    // A post that moved down a page while paging (new ones came in) is shown once.
    QList<MomentRecord> fresh;
    for (QJsonObject &o : page) {
        MomentRecord m(std::move(o));
        if (indexOf(m.id()) < 0) {
            fresh.append(_withPendingLike(std::move(m)));
        }
    }
    page_ = page_ + 1;
    hasMore_ = page.size() >= kPageSize;
    loadingMore_ = false;
    const int first = int(items_.size());
    items_.append(fresh);
    if (!fresh.isEmpty()) {
        Q_EMIT appended(first, int(fresh.size()));
    }
    Q_EMIT busyChanged();
}

QCoro::Task<> MomentsFeedState::refreshOne(QString momentId) {
    const int row = indexOf(momentId);
    if (row < 0) {
        co_return;
    }
    QString author = items_[row].authorId();
    if (author.isEmpty()) {
        co_return;
    }
    QPointer<MomentsFeedState> self(this);
    QList<QJsonObject> list;
    try {
        list = co_await MomentService::userMoments(std::move(author));
    } catch (const std::exception &) {
        co_return;  // the post stays as it was
    }
    if (!self) {
        co_return;
    }
    for (QJsonObject &o : list) {
        MomentRecord m(std::move(o));
        if (m.id() != momentId) {
            continue;
        }
        const int now = indexOf(momentId);  // the list may have changed meanwhile
        if (now >= 0) {
            items_[now] = _withPendingLike(std::move(m));
            Q_EMIT itemChanged(now);
        }
        break;
    }
}

MomentRecord MomentsFeedState::_withPendingLike(MomentRecord m) const {
    const auto it = likes_.constFind(m.id());
    if (it == likes_.constEnd() || m.liked() == it->wanted) {
        return m;
    }
    const int count = m.likeCount() + (it->wanted ? 1 : -1);
    return MomentRecord(withLike(m.json(), it->wanted, count));
}

QList<MomentRecord> MomentsFeedState::_withPendingLikes(QList<MomentRecord> list) const {
    if (!likes_.isEmpty()) {
        for (MomentRecord &m : list) {
            m = _withPendingLike(std::move(m));
        }
    }
    return list;
}

void MomentsFeedState::_setLike(int row, bool liked, int count) {
    items_[row] = MomentRecord(withLike(items_[row].json(), liked, count));
    Q_EMIT itemChanged(row);
}

void MomentsFeedState::toggleLike(const QString &momentId) {
    const int row = indexOf(momentId);
    if (row < 0) {
        return;
    }
    const MomentRecord &m = items_[row];
    const bool running = likes_.contains(momentId);
    LikeSync &sync = likes_[momentId];
    if (!running) {
        sync.serverLiked = m.liked();
        sync.serverCount = m.likeCount();
    }
    sync.wanted = !m.liked();
    _setLike(row, sync.wanted, m.likeCount() + (sync.wanted ? 1 : -1));
    if (!running) {
        startDetached(_syncLike(momentId), "[moments] ");
    }
}

// One request at a time per moment: a quick like–unlike–like ends in the
// state last asked for, whatever order the answers would have come in.
QCoro::Task<> MomentsFeedState::_syncLike(QString momentId) {
    QPointer<MomentsFeedState> self(this);
    while (self && likes_.contains(momentId)) {
        const LikeSync sync = likes_.value(momentId);
        if (sync.wanted == sync.serverLiked) {
            likes_.remove(momentId);
            co_return;
        }
        QString id = momentId;
        try {
            if (sync.wanted) {
                co_await MomentService::like(std::move(id));
            } else {
                co_await MomentService::unlike(std::move(id));
            }
        } catch (const std::exception &e) {
            if (!self) {
                co_return;
            }
            qInfo().noquote() << "[moments] like refused:" << ApiException::textOf(e);
            const LikeSync held = likes_.take(momentId);
            const int row = indexOf(momentId);
            if (row >= 0) {
                _setLike(row, held.serverLiked, held.serverCount);
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        auto it = likes_.find(momentId);
        if (it == likes_.end()) {
            co_return;
        }
        it->serverLiked = sync.wanted;
        it->serverCount = std::max(0, it->serverCount + (sync.wanted ? 1 : -1));
    }
}

QCoro::Task<bool> MomentsFeedState::comment(QString momentId, QString text) {
    QString content = text.trimmed();
    if (content.isEmpty() || momentId.isEmpty()) {
        co_return false;
    }
    QPointer<MomentsFeedState> self(this);
    QString id = momentId;
    try {
        co_await MomentService::comment(std::move(id), std::move(content));
    } catch (const std::exception &e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("评论失败: ") + ApiException::textOf(e));
        }
        co_return false;
    }
    if (self) {
        co_await refreshOne(momentId);
    }
    co_return true;
}

QCoro::Task<bool> MomentsFeedState::deleteComment(QString momentId, QString commentId) {
    QPointer<MomentsFeedState> self(this);
    QString id = momentId;
    QString cid = commentId;
    try {
        co_await MomentService::deleteComment(std::move(id), std::move(cid));
    } catch (const std::exception &e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("删除失败: ") + ApiException::textOf(e));
        }
        co_return false;
    }
    if (self) {
        co_await refreshOne(momentId);
    }
    co_return true;
}

QCoro::Task<bool> MomentsFeedState::deleteMoment(QString momentId) {
    QPointer<MomentsFeedState> self(this);
    QString id = momentId;
    try {
        co_await MomentService::del(std::move(id));
    } catch (const std::exception &e) {
        if (self) {
            Q_EMIT failed(QStringLiteral("删除失败: ") + ApiException::textOf(e));
        }
        co_return false;
    }
    if (!self) {
        co_return true;
    }
    const int row = indexOf(momentId);
    if (row >= 0) {
        items_.removeAt(row);
        likes_.remove(momentId);
        Q_EMIT itemRemoved(row);
    }
    co_return true;
}

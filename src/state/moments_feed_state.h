#pragma once

#include "models/moment_record.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace ws {
struct NewMoment;
struct MomentLiked;
struct MomentCommented;
}  // namespace ws

// The moments of the feed (page by page, newest first) or of one user's page,
// shared by the desktop panel and the phone screens. Likes change at once and
// go to the server one request at a time per moment; a refusal puts back what
// the server holds. Live events mark new posts and refresh the posts they name.
class MomentsFeedState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    // The feed of the signed-in user and their friends.
    explicit MomentsFeedState(QObject *parent = nullptr);
    // One user's moments (one request, no paging).
    MomentsFeedState(QString userId, QObject *parent);

    bool isUserPage() const { return !userId_.isEmpty(); }
    QString userId() const { return userId_; }

    const QList<MomentRecord> &items() const { return items_; }
    int indexOf(const QString &momentId) const;
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    bool hasMore() const { return hasMore_; }
    bool loaded() const { return loaded_; }
    // Why the last first-page load failed; empty once one succeeds.
    QString loadError() const { return loadError_; }
    int page() const { return page_; }
    // A friend posted since the list was last loaded.
    bool hasNewPosts() const { return hasNewPosts_; }
    // Whether the signed-in user may delete the moment.
    static bool isOwn(const MomentRecord &m);

    // Follows new moments, likes and comments from the socket.
    void bindLive();

    // The first page afresh; a failure keeps the list and reports `loadFailed`.
    QCoro::Task<> load();
    // The next page, once at a time, while there may be more.
    QCoro::Task<> loadMore();
    // Re-reads one moment (through its author's page) and replaces it.
    QCoro::Task<> refreshOne(QString momentId);

    // Flips the like at once; the server follows.
    void toggleLike(const QString &momentId);
    // true when the server took it; a failure is reported with `failed`.
    QCoro::Task<bool> comment(QString momentId, QString text);
    QCoro::Task<bool> deleteComment(QString momentId, QString commentId);
    QCoro::Task<bool> deleteMoment(QString momentId);

Q_SIGNALS:
    void reset();
    void appended(int first, int count);
    void itemChanged(int row);
    void itemRemoved(int row);
    void busyChanged();
    void newPostsChanged();
    void loadFailed(const QString &reason);
    // A short notice for the user: the action's prefix and the reason.
    void failed(const QString &notice);

private:
    struct LikeSync {
        bool serverLiked = false;
        int serverCount = 0;
        bool wanted = false;
    };

    void _onNewMoment(const ws::NewMoment &e);
    void _onLiked(const ws::MomentLiked &e);
    void _onCommented(const ws::MomentCommented &e);
    QCoro::Task<> _syncLike(QString momentId);
    void _setLike(int row, bool liked, int count);
    // A record from the server, with a like still on its way shown as wanted.
    MomentRecord _withPendingLike(MomentRecord m) const;
    QList<MomentRecord> _withPendingLikes(QList<MomentRecord> list) const;

    QString userId_;
    QList<MomentRecord> items_;
    QHash<QString, LikeSync> likes_;
    bool loading_ = false;
    bool loadingMore_ = false;
    bool hasMore_ = true;
    bool loaded_ = false;
    QString loadError_;
    bool hasNewPosts_ = false;
    bool live_ = false;
    int page_ = 1;
    int generation_ = 0;  // a newer load makes the answers of older ones stale
};

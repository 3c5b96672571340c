#pragma once

#include "models/friend_group_record.h"
#include "models/friend_request_record.h"
#include "models/group_record.h"
#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The signed-in user's contacts: friends, groups, received friend requests
// and friend groups, read from the server and kept current from the socket's
// friend and group events. Screens of the contacts area (the desktop panel,
// the pickers, the request and friend-group pages, the chat settings) are
// views over it; its actions throw the server's ApiException to the screen
// that shows it.
class ContactsState : public QObject {
    Q_OBJECT
public:
    explicit ContactsState(QObject *parent = nullptr);

    // Friends in the server's order, and sorted by shown name (pinyin order,
    // "#" names last); the sorted list is computed once per change.
    const QList<UserRecord> &friends() const { return friends_; }
    const QList<UserRecord> &sortedFriends() const;
    const QList<GroupRecord> &groups() const { return groups_; }
    const QList<FriendRequestRecord> &requests() const { return requests_; }
    const QList<FriendGroupRecord> &friendGroups() const { return friendGroups_; }
    // The friend with this user id; null when not a friend.
    const UserRecord *friendById(const QString &userId) const;
    bool isFriend(const QString &userId) const { return friendById(userId) != nullptr; }

    // The first load runs (the lists are not known yet).
    bool loading() const { return loading_; }
    bool loaded() const { return loaded_; }
    // Every request in the list, whatever its status.
    int requestCount() const { return int(requests_.size()); }

    // Friends, groups and requests at once; the lists change together and
    // only when all three arrived. A failure keeps what was there. Never throws.
    QCoro::Task<> load();
    // load() unless a load ran or runs already.
    void ensureLoaded();
    QCoro::Task<> loadFriends();
    QCoro::Task<> loadGroups();
    QCoro::Task<> loadRequests();
    // The same, but a failure is thrown (for screens that show it).
    QCoro::Task<> fetchRequests();
    // Throws on failure (the friend-group page says nothing, the caller decides).
    QCoro::Task<> loadFriendGroups();

    // Follows the socket's friend and group events (once).
    void bindWs();

    // Server actions; each throws ApiException.
    QCoro::Task<> accept(QString requestId);
    QCoro::Task<> reject(QString requestId);
    QCoro::Task<> sendRequest(QString userId, QString message);
    QCoro::Task<QList<UserRecord>> search(QString text);
    // Saves the remark (an empty one clears it) and shows it at once.
    QCoro::Task<> setRemark(QString friendId, QString remark);
    QCoro::Task<> removeFriend(QString friendId);
    // The new group (the reply's "group" or the reply itself).
    QCoro::Task<GroupRecord> createGroup(QString name, QStringList memberIds);
    QCoro::Task<> createFriendGroup(QString name);
    QCoro::Task<> renameFriendGroup(QString groupId, QString name);
    QCoro::Task<> deleteFriendGroup(QString groupId);

    // Forgets everything, for the next user.
    void clear();

    // Test and benchmark hook: the lists as if loaded.
    void setForTests(QList<UserRecord> friends, QList<GroupRecord> groups,
                     QList<FriendRequestRecord> requests);

Q_SIGNALS:
    void changed();
    void friendsChanged();
    // One friend's fields changed (remark); friendsChanged follows.
    void friendChanged(const QString &userId);
    void groupsChanged();
    void requestsChanged();
    void friendGroupsChanged();

private:
    void _setFriends(QList<UserRecord> friends);
    void _onGroupUpdated(const QString &groupId, const std::optional<QString> &name,
                         const std::optional<QString> &avatarUrl, const QStringList &removed);
    void _removeGroup(const QString &groupId);
    QString _me() const;

    QList<UserRecord> friends_;
    mutable QList<UserRecord> sorted_;
    mutable bool sortedDirty_ = true;
    QHash<QString, qsizetype> friendIndex_;
    QList<GroupRecord> groups_;
    QList<FriendRequestRecord> requests_;
    QList<FriendGroupRecord> friendGroups_;
    bool loading_ = false;
    bool loaded_ = false;
    bool bound_ = false;
    quint64 generation_ = 0;  // clear() makes answers of earlier loads stale
};

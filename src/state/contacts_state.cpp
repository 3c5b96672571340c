#include "state/contacts_state.h"

#include "services/friend_service.h"
#include "services/group_service.h"
#include "services/token_store.h"
#include "services/ws_events.h"
#include "utils/async.h"
#include "utils/pinyin_util.h"

#include <qcoro/qcorofuture.h>
#include <QDebug>
#include <QPointer>
#include <exception>

namespace {

constexpr const char *kTag = "[contacts] ";

template <typename R>
QList<R> recordsOf(const QList<QJsonObject> &objects) {
    QList<R> out;
    out.reserve(objects.size());
    for (const QJsonObject &o : objects) {
        out.append(R(o));
    }
    return out;
}

// The names a friends list sorts and searches by, converted to pinyin on
// worker threads, so that a list of thousands arrives without holding up the
// screen; afterwards every lookup of them is cached.
QCoro::Task<> warmNames(QList<QJsonObject> friends) {
    QStringList names;
    names.reserve(friends.size() * 2);
    for (const QJsonObject &o : friends) {
        const UserRecord u(o);
        names << u.nickname() << u.remark() << u.displayName().trimmed();
    }
    QFuture<PinyinUtil::Converted> converting = PinyinUtil::convertElsewhere(names);
    const PinyinUtil::Converted converted = co_await converting;
    PinyinUtil::cacheConverted(converted);
}

}  // namespace

ContactsState::ContactsState(QObject *parent) : QObject(parent) {}

const QList<UserRecord> &ContactsState::sortedFriends() const {
    if (sortedDirty_) {
        sorted_ = friends_;
        PinyinUtil::sortByName(sorted_, [](const UserRecord &u) { return u.displayName(); });
        sortedDirty_ = false;
    }
    return sorted_;
}

const UserRecord *ContactsState::friendById(const QString &userId) const {
    const auto it = friendIndex_.constFind(userId);
    return it == friendIndex_.constEnd() ? nullptr : &friends_.at(*it);
}

QString ContactsState::_me() const {
    return TokenStore::userId().value_or(QString());
}

void ContactsState::_setFriends(QList<UserRecord> friends) {
    friends_ = std::move(friends);
    friendIndex_.clear();
    for (qsizetype i = 0; i < friends_.size(); ++i) {
        const QString id = friends_.at(i).friendRowId();
        if (!id.isEmpty() && !friendIndex_.contains(id)) {
            friendIndex_.insert(id, i);
        }
    }
    sortedDirty_ = true;
}

void ContactsState::ensureLoaded() {
    if (!loaded_ && !loading_) {
        startDetached(load(), kTag);
    }
}

QCoro::Task<> ContactsState::load() {
    QPointer<ContactsState> self(this);
    const quint64 gen = generation_;
    if (!loaded_) {
        loading_ = true;
        Q_EMIT changed();
    }
    // All three are under way before the first is awaited.
    auto friendsTask = FriendService::listFriends();
    auto groupsTask = GroupService::myGroups();
    auto requestsTask = FriendService::listRequests();
    bool ok = true;
    QList<QJsonObject> friends;
    QList<QJsonObject> groups;
    QList<QJsonObject> requests;
    try {
        friends = co_await std::move(friendsTask);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friends failed:" << e.what();
        ok = false;
    }
    try {
        groups = co_await std::move(groupsTask);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "groups failed:" << e.what();
        ok = false;
    }
    try {
        requests = co_await std::move(requestsTask);
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "requests failed:" << e.what();
        ok = false;
    }
    if (ok) {
        QList<QJsonObject> names = friends;
        co_await warmNames(std::move(names));
    }
    if (!self || gen != self->generation_) {
        co_return;
    }
    loading_ = false;
    if (ok) {
        loaded_ = true;
        _setFriends(recordsOf<UserRecord>(friends));
        groups_ = recordsOf<GroupRecord>(groups);
        requests_ = recordsOf<FriendRequestRecord>(requests);
        Q_EMIT friendsChanged();
        Q_EMIT groupsChanged();
        Q_EMIT requestsChanged();
    }
    Q_EMIT changed();
}

QCoro::Task<> ContactsState::loadFriends() {
    QPointer<ContactsState> self(this);
    const quint64 gen = generation_;
    try {
        const QList<QJsonObject> list = co_await FriendService::listFriends();
        QList<QJsonObject> names = list;
        co_await warmNames(std::move(names));
        if (!self || gen != self->generation_) {
            co_return;
        }
        _setFriends(recordsOf<UserRecord>(list));
        Q_EMIT friendsChanged();
        Q_EMIT changed();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "friends failed:" << e.what();
    }
}

QCoro::Task<> ContactsState::loadGroups() {
    QPointer<ContactsState> self(this);
    const quint64 gen = generation_;
    try {
        const QList<QJsonObject> list = co_await GroupService::myGroups();
        if (!self || gen != generation_) {
            co_return;
        }
        groups_ = recordsOf<GroupRecord>(list);
        Q_EMIT groupsChanged();
        Q_EMIT changed();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "groups failed:" << e.what();
    }
}

QCoro::Task<> ContactsState::fetchRequests() {
    QPointer<ContactsState> self(this);
    const quint64 gen = generation_;
    const QList<QJsonObject> list = co_await FriendService::listRequests();
    if (!self || gen != self->generation_) {
        co_return;
    }
    self->requests_ = recordsOf<FriendRequestRecord>(list);
    Q_EMIT self->requestsChanged();
    Q_EMIT self->changed();
}

QCoro::Task<> ContactsState::loadRequests() {
    try {
        co_await fetchRequests();
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "requests failed:" << e.what();
    }
}

QCoro::Task<> ContactsState::loadFriendGroups() {
    QPointer<ContactsState> self(this);
    const quint64 gen = generation_;
    const QList<QJsonObject> list = co_await FriendService::listGroups();
    if (!self || gen != generation_) {
        co_return;
    }
    friendGroups_ = recordsOf<FriendGroupRecord>(list);
    Q_EMIT friendGroupsChanged();
    Q_EMIT changed();
}

void ContactsState::bindWs() {
    if (bound_) {
        return;
    }
    bound_ = true;
    WsEvents &events = WsEvents::instance();
    events.bind();
    // A request or an acceptance: the requests change, and an acceptance
    // (ours on another device, or theirs) brings a new friend.
    connect(&events, &WsEvents::friendsChanged, this, [this](const ws::FriendsChanged &e) {
        if (!loaded_) {
            return;
        }
        startDetached(loadRequests(), kTag);
        if (e.accepted) {
            startDetached(loadFriends(), kTag);
        }
    });
    connect(&events, &WsEvents::groupUpdated, this, [this](const ws::GroupUpdated &e) {
        _onGroupUpdated(e.groupId, e.name, e.avatarUrl, e.membersRemoved);
    });
    connect(&events, &WsEvents::groupDissolved, this,
            [this](const ws::GroupDissolved &e) { _removeGroup(e.groupId); });
    // A message from a group we do not list yet: we were added to it.
    connect(&events, &WsEvents::newMessage, this, [this](const ws::NewMessage &e) {
        const QString &gid = e.groupId;
        if (!loaded_ || !e.isGroup() || gid.isEmpty()) {
            return;
        }
        for (const GroupRecord &g : std::as_const(groups_)) {
            if (g.id() == gid) {
                return;
            }
        }
        startDetached(loadGroups(), kTag);
    });
}

void ContactsState::_onGroupUpdated(const QString &groupId, const std::optional<QString> &name,
                                    const std::optional<QString> &avatarUrl,
                                    const QStringList &removed) {
    if (!_me().isEmpty() && removed.contains(_me())) {
        _removeGroup(groupId);
        return;
    }
    for (GroupRecord &g : groups_) {
        if (g.id() != groupId) {
            continue;
        }
        QJsonObject o = g.json();
        if (name) {
            o.insert(QStringLiteral("name"), *name);
        }
        if (avatarUrl) {
            o.insert(QStringLiteral("avatar_url"), *avatarUrl);
        }
        if (name || avatarUrl) {
            g = GroupRecord(o);
            Q_EMIT groupsChanged();
            Q_EMIT changed();
        }
        return;
    }
}

void ContactsState::_removeGroup(const QString &groupId) {
    const auto n = groups_.removeIf([&](const GroupRecord &g) { return g.id() == groupId; });
    if (n > 0) {
        Q_EMIT groupsChanged();
        Q_EMIT changed();
    }
}

QCoro::Task<> ContactsState::accept(QString requestId) {
    QPointer<ContactsState> self(this);
    co_await FriendService::acceptRequest(std::move(requestId));
    if (self) {
        co_await self->load();
    }
}

QCoro::Task<> ContactsState::reject(QString requestId) {
    QPointer<ContactsState> self(this);
    co_await FriendService::rejectRequest(std::move(requestId));
    if (self) {
        co_await self->loadRequests();
    }
}

QCoro::Task<> ContactsState::sendRequest(QString userId, QString message) {
    co_await FriendService::sendRequest(std::move(userId), std::move(message));
}

QCoro::Task<QList<UserRecord>> ContactsState::search(QString text) {
    const QList<QJsonObject> list = co_await FriendService::searchUser(std::move(text));
    co_return recordsOf<UserRecord>(list);
}

QCoro::Task<> ContactsState::setRemark(QString friendId, QString remark) {
    QPointer<ContactsState> self(this);
    QString id = friendId;
    QString text = remark;
    co_await FriendService::updateFriend(std::move(id), std::move(text));
    if (!self) {
        co_return;
    }
    const auto it = self->friendIndex_.constFind(friendId);
    if (it == self->friendIndex_.constEnd()) {
        co_return;
    }
    QJsonObject o = self->friends_.at(*it).json();
    o.insert(QStringLiteral("remark"), remark);
    self->friends_[*it] = UserRecord(o);
    self->sortedDirty_ = true;
    Q_EMIT self->friendChanged(friendId);
    Q_EMIT self->friendsChanged();
    Q_EMIT self->changed();
}

QCoro::Task<> ContactsState::removeFriend(QString friendId) {
    QPointer<ContactsState> self(this);
    QString id = friendId;
    co_await FriendService::deleteFriend(std::move(id));
    if (!self || !self->isFriend(friendId)) {
        co_return;
    }
    QList<UserRecord> rest = self->friends_;
    rest.removeIf([&](const UserRecord &u) { return u.friendRowId() == friendId; });
    self->_setFriends(std::move(rest));
    Q_EMIT self->friendsChanged();
    Q_EMIT self->changed();
}

QCoro::Task<GroupRecord> ContactsState::createGroup(QString name, QStringList memberIds) {
    QPointer<ContactsState> self(this);
    const QJsonObject reply = co_await GroupService::create(std::move(name), std::move(memberIds));
    if (self) {
        startDetached(self->loadGroups(), kTag);
    }
    co_return GroupRecord::fromReply(reply);
}

QCoro::Task<> ContactsState::createFriendGroup(QString name) {
    co_await FriendService::createGroup(std::move(name));
}

QCoro::Task<> ContactsState::renameFriendGroup(QString groupId, QString name) {
    co_await FriendService::renameGroup(std::move(groupId), std::move(name));
}

QCoro::Task<> ContactsState::deleteFriendGroup(QString groupId) {
    co_await FriendService::deleteGroup(std::move(groupId));
}

void ContactsState::clear() {
    ++generation_;
    _setFriends({});
    groups_.clear();
    requests_.clear();
    friendGroups_.clear();
    loading_ = false;
    loaded_ = false;
    Q_EMIT friendsChanged();
    Q_EMIT groupsChanged();
    Q_EMIT requestsChanged();
    Q_EMIT friendGroupsChanged();
    Q_EMIT changed();
}

void ContactsState::setForTests(QList<UserRecord> friends, QList<GroupRecord> groups,
                                QList<FriendRequestRecord> requests) {
    _setFriends(std::move(friends));
    groups_ = std::move(groups);
    requests_ = std::move(requests);
    loaded_ = true;
    loading_ = false;
    Q_EMIT friendsChanged();
    Q_EMIT groupsChanged();
    Q_EMIT requestsChanged();
    Q_EMIT changed();
}

#include "state/group_settings_controller.h"

#include "models/ws_event.h"
#include "services/friend_service.h"
#include "services/group_service.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "services/ws_events.h"
#include "state/conversation_state.h"
#include "utils/async.h"
#include "utils/pinyin_util.h"

#include <QDebug>
#include <QSet>
#include <stdexcept>

GroupSettingsController::GroupSettingsController(QString groupId, ConversationState *conversations,
                                                 QObject *parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , conversations_(conversations)
    , myId_(TokenStore::userId().value_or(QString())) {
    reload_.setSingleShot(true);
    reload_.setInterval(0);
    connect(&reload_, &QTimer::timeout, this, [this] { startDetached(load(), kTag); });
    connect(&WsEvents::instance(), &WsEvents::groupUpdated, this,
            &GroupSettingsController::_onUpdated);
    connect(&WsEvents::instance(), &WsEvents::groupDissolved, this,
            &GroupSettingsController::_onDissolved);
    if (conversations_) {
        connect(conversations_, &ConversationState::changed, this,
                &GroupSettingsController::listChanged);
    }
}

bool GroupSettingsController::allows(GroupAction action, Role mine) {
    switch (action) {
        case GroupAction::rename:
        case GroupAction::changeAvatar:
        case GroupAction::editAnnouncement:
        case GroupAction::invite:
        case GroupAction::muteAll:
            return mine == MemberRecord::admin || mine == MemberRecord::owner;
        case GroupAction::appointAdmin:
        case GroupAction::transfer:
        case GroupAction::dissolve:
            return mine == MemberRecord::owner;
        case GroupAction::leave:
            return mine != MemberRecord::owner;
    }
    return false;
}

bool GroupSettingsController::canKick(Role mine, const MemberRecord &target, const QString &myId) {
    const bool isMe = !myId.isEmpty() && target.id() == myId;
    return GroupService::canKick(mine, target.role(), isMe);
}

bool GroupSettingsController::canToggleAdmin(Role mine, const MemberRecord &target,
                                             const QString &myId) {
    const bool isMe = !myId.isEmpty() && target.id() == myId;
    return mine == MemberRecord::owner && !isMe && target.role() != MemberRecord::owner;
}

bool GroupSettingsController::canTransfer(Role mine, const MemberRecord &target,
                                          const QString &myId) {
    const bool isMe = !myId.isEmpty() && target.id() == myId;
    return mine == MemberRecord::owner && !isMe && !target.id().isEmpty() &&
           target.role() != MemberRecord::owner;
}

bool GroupSettingsController::ownerByRecord() const {
    return !myId_.isEmpty() && group_.ownerId() == myId_;
}

bool GroupSettingsController::adminByNumber() const {
    const MemberRecord *me = memberById(myId_);
    const QJsonValue role = me ? me->json().value(QLatin1String("role")) : QJsonValue();
    return role.isDouble() && role.toDouble() > 0;
}

bool GroupSettingsController::infoCanKick(const MemberRecord &target) const {
    if ((!myId_.isEmpty() && target.id() == myId_) || target.role() == MemberRecord::owner) {
        return false;
    }
    if (ownerByRecord()) {
        return true;
    }
    return adminByNumber() && target.role() == MemberRecord::member;
}

QString GroupSettingsController::shownName() const {
    const QString n = group_.name();
    return n.isEmpty() ? convId() : n;
}

int GroupSettingsController::memberCount() const {
    if (!members_.isEmpty()) {
        return int(members_.size());
    }
    return group_.memberCount().value_or(0);
}

QList<MemberRecord> GroupSettingsController::matching(const QString &search) const {
    if (search.trimmed().isEmpty()) {
        return members_;
    }
    QList<MemberRecord> out;
    for (const MemberRecord &m : members_) {
        if (PinyinUtil::matches(m.nickname(), search)) {
            out.append(m);
        }
    }
    return out;
}

const MemberRecord *GroupSettingsController::memberById(const QString &userId) const {
    for (const MemberRecord &m : members_) {
        if (m.id() == userId) {
            return &m;
        }
    }
    return nullptr;
}

bool GroupSettingsController::muted() const {
    if (!conversations_) {
        return false;
    }
    const ConversationItem *c = conversations_->findChat(groupId_, QString());
    if (!c) {
        c = conversations_->find(convId());
    }
    return c && c->muted;
}

QCoro::Task<> GroupSettingsController::load() {
    QPointer<GroupSettingsController> self(this);
    loading_ = true;
    Q_EMIT changed();
    QString gid = groupId_;
    auto detailTask = GroupService::detail(gid);
    auto membersTask = GroupService::members(gid);
    try {
        const QJsonObject reply = co_await std::move(detailTask);
        const QList<QJsonObject> list = co_await std::move(membersTask);
        if (!self) {
            co_return;
        }
        self->group_ = GroupRecord::fromReply(reply);
        QList<MemberRecord> members;
        members.reserve(list.size());
        for (const QJsonObject &o : list) {
            members.append(MemberRecord(o));
        }
        self->members_ = std::move(members);
        self->myRole_ = MemberRecord::roleIn(list, self->myId_);
        self->loadedOnce_ = true;
    } catch (const std::exception &e) {
        qInfo().noquote() << kTag << "load failed:" << e.what();
    }
    if (self) {
        self->loading_ = false;
        Q_EMIT self->changed();
    }
}

QCoro::Task<> GroupSettingsController::_afterChange() {
    QPointer<GroupSettingsController> self(this);
    co_await load();
    if (self) {
        Q_EMIT self->membersChanged();
    }
}

QCoro::Task<> GroupSettingsController::rename(QString name) {
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::update(groupId_, name.trimmed());
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::changeAvatar(QString filePath, QString kind,
                                                    QPointer<UploadControl> control) {
    QPointer<GroupSettingsController> self(this);
    QString gid = groupId_;
    const QString url =
        co_await UploadService::upload(std::move(kind), std::move(filePath), std::move(control));
    if (url.isEmpty()) {
        throw std::runtime_error("没有返回图片地址");
    }
    co_await GroupService::update(gid, std::nullopt, url);
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::setAnnouncement(QString text) {
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::setAnnouncement(groupId_, text.trimmed());
    if (self) {
        co_await self->load();
    }
}

QCoro::Task<QList<UserRecord>> GroupSettingsController::inviteCandidates() {
    QPointer<GroupSettingsController> self(this);
    const QList<QJsonObject> friends = co_await FriendService::listFriends();
    QList<UserRecord> out;
    if (!self) {
        co_return out;
    }
    QSet<QString> in;
    for (const MemberRecord &m : std::as_const(self->members_)) {
        in.insert(m.id());
    }
    for (const QJsonObject &f : friends) {
        UserRecord u(f);
        if (!u.id().isEmpty() && !in.contains(u.id())) {
            out.append(std::move(u));
        }
    }
    co_return out;
}

QCoro::Task<> GroupSettingsController::addMembers(QStringList userIds) {
    if (userIds.isEmpty()) {
        co_return;
    }
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::addMembers(groupId_, std::move(userIds));
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::toggleAdmin(QString userId) {
    QPointer<GroupSettingsController> self(this);
    const MemberRecord *m = memberById(userId);
    const bool isAdmin = m && m->role() > MemberRecord::member;
    QString gid = groupId_;
    if (isAdmin) {
        co_await GroupService::unsetAdmin(std::move(gid), std::move(userId));
    } else {
        co_await GroupService::setAdmin(std::move(gid), std::move(userId));
    }
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::kick(QString userId) {
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::kick(groupId_, std::move(userId));
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::transfer(QString userId) {
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::transfer(groupId_, std::move(userId));
    if (self) {
        co_await self->_afterChange();
    }
}

QCoro::Task<> GroupSettingsController::setMuteAll(bool on) {
    QPointer<GroupSettingsController> self(this);
    co_await GroupService::muteAll(groupId_, on);
    if (self) {
        co_await self->load();
    }
}

QCoro::Task<> GroupSettingsController::_removeLocally() {
    gone_ = true;
    if (conversations_) {
        conversations_->removeLocalByGroupId(groupId_);
    }
    Q_EMIT closed();
    co_return;
}

QCoro::Task<> GroupSettingsController::leave() {
    QPointer<GroupSettingsController> self(this);
    Q_EMIT aboutToLeave();
    co_await GroupService::leave(groupId_);
    if (self) {
        co_await self->_removeLocally();
    }
}

QCoro::Task<> GroupSettingsController::dissolve() {
    QPointer<GroupSettingsController> self(this);
    Q_EMIT aboutToLeave();
    co_await GroupService::dissolve(groupId_);
    if (self) {
        co_await self->_removeLocally();
    }
}

QCoro::Task<> GroupSettingsController::setMuted(bool on) {
    if (!conversations_) {
        co_return;
    }
    co_await conversations_->toggleMute(convId(), on);
}

void GroupSettingsController::_onUpdated(const ws::GroupUpdated &e) {
    if (gone_ || e.groupId != groupId_) {
        return;
    }
    if (!myId_.isEmpty() && e.membersRemoved.contains(myId_)) {
        gone_ = true;
        Q_EMIT removedByServer(QStringLiteral("你已被移出该群"));
        return;
    }
    // Several events in one turn (a burst of invitations) cost one reload.
    reload_.start();
}

void GroupSettingsController::_onDissolved(const ws::GroupDissolved &e) {
    if (gone_ || e.groupId != groupId_) {
        return;
    }
    gone_ = true;
    Q_EMIT removedByServer(QStringLiteral("该群已解散"));
}

#pragma once

#include "models/group_record.h"
#include "models/member_record.h"
#include "models/user_record.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class ConversationState;
class UploadControl;
namespace ws {
struct GroupUpdated;
struct GroupDissolved;
}  // namespace ws

// What a group screen may offer, by the viewer's role. The server decides in
// the end; these only keep refused actions off the screen.
enum class GroupAction {
    rename,
    changeAvatar,
    editAnnouncement,
    invite,
    appointAdmin,
    transfer,
    muteAll,
    leave,
    dissolve,
};

// One open group's settings: the group, its members, the viewer's role and
// every action the desktop panel and the phone screens run, with the role
// rules in one place. Server events about the group reload it (a burst costs
// one reload); being removed or the group going away is reported once.
class GroupSettingsController : public QObject {
    Q_OBJECT
public:
    using Role = MemberRecord::Role;

    // `conversations` (may be null) supplies the do-not-disturb flag and is
    // told when the group's conversation goes away.
    GroupSettingsController(QString groupId, ConversationState *conversations,
                            QObject *parent = nullptr);

    // The role table.
    static bool allows(GroupAction action, Role mine);
    // Whether a viewer of role `mine` may remove `target` (never oneself,
    // never the owner, an administrator only plain members).
    static bool canKick(Role mine, const MemberRecord &target, const QString &myId);
    // Appointing or dismissing: the owner, on anyone but the owner and itself.
    static bool canToggleAdmin(Role mine, const MemberRecord &target, const QString &myId);
    // Handing the group over: the owner, to any other member.
    static bool canTransfer(Role mine, const MemberRecord &target, const QString &myId);

    bool can(GroupAction action) const { return allows(action, myRole_); }
    bool canKick(const MemberRecord &target) const { return canKick(myRole_, target, myId_); }
    bool canToggleAdmin(const MemberRecord &target) const {
        return canToggleAdmin(myRole_, target, myId_);
    }
    bool canTransfer(const MemberRecord &target) const {
        return canTransfer(myRole_, target, myId_);
    }

    // The phone information screen reads ownership from the group's
    // "owner_id" and administrator rank only from a numeric role; its
    // removal rule follows from those.
    bool ownerByRecord() const;
    bool adminByNumber() const;
    bool infoCanKick(const MemberRecord &target) const;

    QString groupId() const { return groupId_; }
    QString convId() const { return QStringLiteral("group:") + groupId_; }
    QString myId() const { return myId_; }
    const GroupRecord &group() const { return group_; }
    const QList<MemberRecord> &members() const { return members_; }
    Role myRole() const { return myRole_; }
    bool loading() const { return loading_; }
    bool loadedOnce() const { return loadedOnce_; }
    // The name to show: the group's, else the conversation key.
    QString shownName() const;
    // The server's count when it sent one, else the members listed.
    int memberCount() const;
    // The members whose nickname matches `search` (pinyin-aware), in order.
    QList<MemberRecord> matching(const QString &search) const;
    const MemberRecord *memberById(const QString &userId) const;
    // The user's own do-not-disturb for this group, from the conversation list.
    bool muted() const;

    // Detail and members together; a failure keeps what was there.
    QCoro::Task<> load();

    // Each action throws the server's ApiException; after success the
    // controller reloads before it completes.
    QCoro::Task<> rename(QString name);
    QCoro::Task<> changeAvatar(QString filePath, QString kind, QPointer<UploadControl> control);
    QCoro::Task<> setAnnouncement(QString text);
    // The friends who are not members yet (throws when the friends fail to load).
    QCoro::Task<QList<UserRecord>> inviteCandidates();
    QCoro::Task<> addMembers(QStringList userIds);
    QCoro::Task<> toggleAdmin(QString userId);
    QCoro::Task<> kick(QString userId);
    QCoro::Task<> transfer(QString userId);
    QCoro::Task<> setMuteAll(bool on);
    // Leaving or dissolving also removes the conversation locally and
    // reports closed().
    QCoro::Task<> leave();
    QCoro::Task<> dissolve();
    QCoro::Task<> setMuted(bool on);

    static constexpr const char *kTag = "[group] ";

Q_SIGNALS:
    void changed();
    // The conversation list changed (the do-not-disturb and pin flags).
    void listChanged();
    // Members, name or avatar changed through this controller.
    void membersChanged();
    // The user is about to leave or dissolve the group here (the server's
    // events about it may come before its answer).
    void aboutToLeave();
    // The user left or dissolved the group here.
    void closed();
    // The server says the user is no longer a member, or the group is gone.
    void removedByServer(const QString &notice);

private:
    void _onUpdated(const ws::GroupUpdated &e);
    void _onDissolved(const ws::GroupDissolved &e);
    QCoro::Task<> _afterChange();
    QCoro::Task<> _removeLocally();

    QString groupId_;
    QPointer<ConversationState> conversations_;
    QString myId_;
    GroupRecord group_;
    QList<MemberRecord> members_;
    Role myRole_ = MemberRecord::member;
    bool loading_ = true;
    bool loadedOnce_ = false;
    bool gone_ = false;
    QTimer reload_;
};

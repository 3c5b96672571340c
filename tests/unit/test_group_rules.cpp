// Who may do what in a group: every action for an owner, an administrator and
// a plain member, and removing or appointing each kind of member (oneself
// included), as one table. Roles sent as text count as their number.

#include "models/member_record.h"
#include "state/group_settings_controller.h"

#include <QtTest>

namespace {

const QString kMe = QStringLiteral("7");

GroupAction actionNamed(const QString &name) {
    static const QHash<QString, GroupAction> actions{
        {"rename", GroupAction::rename},
        {"avatar", GroupAction::changeAvatar},
        {"announcement", GroupAction::editAnnouncement},
        {"invite", GroupAction::invite},
        {"appoint", GroupAction::appointAdmin},
        {"transfer", GroupAction::transfer},
        {"mute all", GroupAction::muteAll},
        {"leave", GroupAction::leave},
        {"dissolve", GroupAction::dissolve},
    };
    return actions.value(name);
}

}  // namespace

class TestGroupRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roleTable_data() {
        QTest::addColumn<int>("mine");
        QTest::addColumn<QString>("action");
        // For "kick", "toggle admin" and "transfer to": the target's record.
        QTest::addColumn<QJsonValue>("targetRole");
        QTest::addColumn<bool>("targetIsMe");
        QTest::addColumn<bool>("allowed");

        const QStringList plain = {"rename",   "avatar",   "announcement", "invite",  "appoint",
                                   "transfer", "mute all", "leave",        "dissolve"};
        // owner, admin, member
        const QHash<QString, QList<bool>> expected{
            {"rename", {true, true, false}},       {"avatar", {true, true, false}},
            {"announcement", {true, true, false}}, {"invite", {true, true, false}},
            {"appoint", {true, false, false}},     {"mute all", {true, true, false}},
            {"transfer", {true, false, false}},    {"leave", {false, true, true}},
            {"dissolve", {true, false, false}},
        };
        const char *roleNames[] = {"owner", "admin", "member"};
        const int roles[] = {2, 1, 0};
        for (int r = 0; r < 3; ++r) {
            for (const QString &a : plain) {
                QTest::addRow("%s %s", roleNames[r], qPrintable(a))
                    << roles[r] << a << QJsonValue() << false << expected.value(a).at(r);
            }
        }
        struct TargetCase {
            const char *name;
            int mine;
            QJsonValue target;
            bool isMe;
            bool kick;
            bool toggle;
            bool transfer;
        };
        const TargetCase targets[] = {
            {"owner on member", 2, 0, false, true, true, true},
            {"owner on admin", 2, 1, false, true, true, true},
            {"owner on admin as text", 2, QStringLiteral("1"), false, true, true, true},
            {"owner on itself", 2, 2, true, false, false, false},
            {"owner on a second owner record", 2, QStringLiteral("2"), false, false, false, false},
            {"admin on member", 1, 0, false, true, false, false},
            {"admin on member without role", 1, QJsonValue(), false, true, false, false},
            {"admin on admin", 1, 1, false, false, false, false},
            {"admin on owner", 1, 2, false, false, false, false},
            {"admin on itself", 1, 1, true, false, false, false},
            {"member on member", 0, 0, false, false, false, false},
            {"member on admin", 0, 1, false, false, false, false},
            {"member on itself", 0, 0, true, false, false, false},
            {"unreadable role on member", 0, QStringLiteral("x"), false, false, false, false},
        };
        for (const TargetCase &t : targets) {
            QTest::addRow("kick: %s", t.name) << t.mine << "kick" << t.target << t.isMe << t.kick;
            QTest::addRow("toggle admin: %s", t.name)
                << t.mine << "toggle admin" << t.target << t.isMe << t.toggle;
            QTest::addRow("transfer to: %s", t.name)
                << t.mine << "transfer to" << t.target << t.isMe << t.transfer;
        }
    }

    void roleTable() {
        QFETCH(int, mine);
        QFETCH(QString, action);
        QFETCH(QJsonValue, targetRole);
        QFETCH(bool, targetIsMe);
        QFETCH(bool, allowed);
        const auto role = MemberRecord::Role(mine);
        if (action == QLatin1String("kick") || action == QLatin1String("toggle admin") ||
            action == QLatin1String("transfer to")) {
            QJsonObject o{{"id", targetIsMe ? kMe : QStringLiteral("8")}, {"nickname", "小明"}};
            if (!targetRole.isUndefined() && !targetRole.isNull()) {
                o.insert("role", targetRole);
            }
            const MemberRecord target(o);
            bool got = false;
            if (action == QLatin1String("kick")) {
                got = GroupSettingsController::canKick(role, target, kMe);
            } else if (action == QLatin1String("toggle admin")) {
                got = GroupSettingsController::canToggleAdmin(role, target, kMe);
            } else {
                got = GroupSettingsController::canTransfer(role, target, kMe);
            }
            QCOMPARE(got, allowed);
        } else {
            QCOMPARE(GroupSettingsController::allows(actionNamed(action), role), allowed);
        }
    }

    // The viewer's role is read from the member list; a role sent as text counts.
    void myRoleFromMembers() {
        const QList<QJsonObject> members{
            QJsonObject{{"id", "1"}, {"role", 2}},
            QJsonObject{{"id", 7}, {"role", "1"}},
        };
        QCOMPARE(MemberRecord::roleIn(members, kMe), MemberRecord::admin);
        QCOMPARE(MemberRecord::roleIn(members, QStringLiteral("9")), MemberRecord::member);
    }
};

QTEST_GUILESS_MAIN(TestGroupRules)
#include "test_group_rules.moc"

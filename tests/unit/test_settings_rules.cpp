// The settings screens' local rules: the cache size text, measuring and
// emptying the cache folders, and the permission guide with its log.

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/perm_log.h"
#include "services/permission_flow.h"
#include "services/permission_helper.h"
#include "state/general_settings.h"
#include "task_await.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using tovi_test::await;

namespace {

// A phone's permission service, scripted: what each permission reads as,
// what a request answers, and which permission throws.
class ScriptedPermissions : public PermissionSource {
public:
    QMap<Permission, PermissionStatus> now;
    QMap<Permission, PermissionStatus> answers;
    QList<Permission> failing;
    QList<Permission> requested;
    int settingsOpened = 0;

    QCoro::Task<PermissionStatus> status(Permission p) override {
        if (failing.contains(p)) {
            throw std::runtime_error("boom");
        }
        co_return now.value(p, PermissionStatus::Denied);
    }
    QCoro::Task<PermissionStatus> request(Permission p) override {
        requested << p;
        co_return answers.value(p, PermissionStatus::Denied);
    }
    void openAppSettings() override { ++settingsOpened; }
};

void writeFile(const QString &path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(int(bytes), 'x'));
}

QStringList messagesOf(const QStringList &lines) {
    QStringList out;
    for (const QString &l : lines) {
        out << l.mid(9);  // after "HH:mm:ss "
    }
    return out;
}

}  // namespace

class TestSettingsRules : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::shared_ptr<ScriptedPermissions> perms_;

private Q_SLOTS:
    void initTestCase() {
        AppPaths::redirect(home_.path());
        Preferences::reopen();
        PermissionFlow::timings().afterNotification = std::chrono::milliseconds(1);
        PermissionFlow::timings().beforeBatteryPage = std::chrono::milliseconds(1);
    }

    void init() {
        perms_ = std::make_shared<ScriptedPermissions>();
        PermissionHelper::setSource(perms_);
        PermissionFlow::setBatteryChannel({});
        Preferences::store().clear();
        PermLog::clear();
    }

    void cleanupTestCase() { PermissionHelper::setSource(nullptr); }

    void fmtBytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1073741823") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
        QTest::newRow("5.5 GB") << qint64(5905580032) << "5.50 GB";
    }

    void fmtBytes() {
        QFETCH(qint64, bytes);
        QTEST(GeneralSettings::fmtBytes(bytes), "text");
    }

    // Files in nested folders count; what a link points to neither counts nor
    // goes when the folder is emptied.
    void measuresAndEmptiesOnlyItsOwnFolders() {
        QTemporaryDir root;
        const QString cache = root.filePath(QStringLiteral("pictures"));
        const QString temp = root.filePath(QStringLiteral("temp"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        writeFile(cache + QStringLiteral("/a/b/one.jpg"), 1000);
        writeFile(cache + QStringLiteral("/two.jpg"), 24);
        writeFile(temp + QStringLiteral("/.hidden"), 100);
        writeFile(outside + QStringLiteral("/keep.txt"), 5000);
        QVERIFY(QFile::link(outside, temp + QStringLiteral("/linked")));
        QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), temp + QStringLiteral("/l.txt")));
        const QStringList folders{cache, temp, root.filePath(QStringLiteral("missing"))};

        QCOMPARE(GeneralSettings::sizeOf(folders), qint64(1124));
        GeneralSettings::emptyFolders(folders);
        QCOMPARE(GeneralSettings::sizeOf(folders), qint64(0));
        QVERIFY(QDir(cache).exists());
        QVERIFY(QDir(cache).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System));
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
    }

    void cacheTextBeforeAndAfterClearing() {
        QTemporaryDir root;
        writeFile(root.filePath(QStringLiteral("p/x.bin")), 2048);
        GeneralSettings::setCacheFoldersForTests({root.filePath(QStringLiteral("p"))});
        GeneralSettings state;
        QCOMPARE(state.cacheText(), QStringLiteral("..."));
        await(state.calcCache());
        QCOMPARE(state.cacheText(), QStringLiteral("2.0 KB"));
        await(state.clearCache());
        QCOMPARE(state.cacheText(), QStringLiteral("0 B"));
        GeneralSettings::setCacheFoldersForTests({});
    }

    // A first run on a phone that grants nothing yet; every step is then done.
    void firstRunAsksEachStepOnce() {
        perms_->now[Permission::BatteryOptimization] = PermissionStatus::Granted;
        await(PermissionFlow::runPermissionFlow());
        const QStringList expected{
            "权限流程开始",
            "perm_notif_done=false  perm_battery_done=false  perm_overlay_done=false",
            "第一步：请求通知权限",
            "通知权限当前状态: denied",
            "通知弹窗结果: denied",
            "第一步：完成，延迟 800ms",
            "第二步：请求电池优化豁免 + 耗电管理详情页",
            "电池优化豁免当前状态: granted",
            "跳转耗电管理详情页",
            "耗电管理详情页跳转结果: opened=false",
            "perm_battery_done 已保存",
            "第三步：请求悬浮窗权限",
            "悬浮窗权限状态: denied",
            "悬浮窗弹窗结果: denied",
            "perm_overlay_done 已保存",
            "权限流程结束",
        };
        QCOMPARE(messagesOf(PermLog::entries()), expected);
        // Refusing the notification still marks the step; without a battery
        // page receiver the app's settings page opened instead.
        QCOMPARE(PermissionFlow::stored(PermissionFlow::kNotifDone), std::optional<bool>(true));
        QCOMPARE(perms_->settingsOpened, 1);
        QCOMPARE(perms_->requested,
                 (QList<Permission>{Permission::Notification, Permission::Overlay}));
        static const QRegularExpression kLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\S"));
        QVERIFY(kLine.match(PermLog::entries().first()).hasMatch());

        // Done steps are skipped, even when the permission was withdrawn since.
        PermLog::clear();
        perms_->requested.clear();
        await(PermissionFlow::runPermissionFlow());
        QCOMPARE(messagesOf(PermLog::entries()),
                 (QStringList{"权限流程开始",
                              "perm_notif_done=true  perm_battery_done=true  perm_overlay_done=true",
                              "第一步：perm_notif_done=true，跳过",
                              "第二步：perm_battery_done=true，跳过",
                              "第三步：perm_overlay_done=true，跳过", "权限流程结束"}));
        QVERIFY(perms_->requested.isEmpty());
    }

    // A step that fails is logged, left undone for the next run, and the
    // guide goes on.
    void failingStepIsTriedAgainNextRun() {
        perms_->failing = {Permission::Notification};
        perms_->now[Permission::Overlay] = PermissionStatus::Granted;
        PermissionFlow::setBatteryChannel([]() -> QCoro::Task<std::optional<bool>> {
            co_return std::optional<bool>(true);
        });
        await(PermissionFlow::runPermissionFlow());
        const QStringList lines = messagesOf(PermLog::entries());
        QVERIFY(lines.contains(QStringLiteral("第一步异常: boom")));
        QVERIFY(lines.contains(QStringLiteral("耗电管理详情页跳转结果: opened=true")));
        QCOMPARE(lines.last(), QStringLiteral("权限流程结束"));
        QCOMPARE(PermissionFlow::stored(PermissionFlow::kNotifDone), std::nullopt);
        QCOMPARE(PermissionFlow::stored(PermissionFlow::kOverlayDone), std::optional<bool>(true));
        QCOMPARE(perms_->settingsOpened, 0);
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "test_settings_rules.moc"

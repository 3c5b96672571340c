#include "services/desktop_permission_source.h"
#include "services/permission_helper.h"
#include "widgets/permission_dialog.h"

#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// A platform that answers as scripted; its request can be held back until
// the test lets it through.
class ScriptedPermissionSource : public PermissionSource {
public:
    PermissionStatus current = PermissionStatus::Denied;
    PermissionStatus answer = PermissionStatus::Denied;
    bool holdRequest = false;
    QTimer release;
    int requests = 0;
    int settingsOpened = 0;

    ScriptedPermissionSource() { release.setSingleShot(true); }

    QCoro::Task<PermissionStatus> status(Permission) override { co_return current; }
    QCoro::Task<PermissionStatus> request(Permission) override {
        ++requests;
        if (holdRequest) {
            release.start(0);
            co_await release;
        }
        co_return answer;
    }
    void openAppSettings() override { ++settingsOpened; }
};

PermissionDialog *openDialog() {
    const auto dialogs = QApplication::allWidgets();
    for (QWidget *w : dialogs) {
        if (auto *d = qobject_cast<PermissionDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

int openDialogCount() {
    int n = 0;
    for (QWidget *w : QApplication::allWidgets()) {
        n += qobject_cast<PermissionDialog *>(w) && w->isVisible() ? 1 : 0;
    }
    return n;
}

}  // namespace

class TestPermissionHelper : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> screen_;
    std::shared_ptr<ScriptedPermissionSource> source_;
    std::optional<bool> result_;

    void start(QCoro::Task<bool> task) {
        result_.reset();
        task.then([this](bool usable) { result_ = usable; });
    }

private Q_SLOTS:
    void init() {
        PermissionDialog::install();
        screen_ = std::make_unique<QWidget>();
        screen_->resize(400, 300);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
        source_ = std::make_shared<ScriptedPermissionSource>();
    }
    void cleanup() {
        screen_.reset();
        PermissionHelper::setSource(nullptr);
        PermissionHelper::setPrompt(nullptr);
        QTRY_COMPARE(openDialogCount(), 0);
    }

    void desktopIsUsableWithoutAsking() {
        PermissionHelper::setSource(std::make_shared<DesktopPermissionSource>());
        start(PermissionHelper::ensurePhotosPermission(screen_.get()));
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, true);
        start(PermissionHelper::ensureMicPermission(screen_.get()));
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, true);
        QCOMPARE(openDialogCount(), 0);
    }

    void usableAnswersShowNothing_data() {
        QTest::addColumn<PermissionStatus>("current");
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("granted") << PermissionStatus::Granted << PermissionStatus::Denied << 0;
        QTest::newRow("limited photos")
            << PermissionStatus::Limited << PermissionStatus::Denied << 0;
        QTest::newRow("provisional")
            << PermissionStatus::Provisional << PermissionStatus::Denied << 0;
        QTest::newRow("granted when asked")
            << PermissionStatus::Denied << PermissionStatus::Granted << 1;
        QTest::newRow("limited when asked")
            << PermissionStatus::Restricted << PermissionStatus::Limited << 1;
    }
    void usableAnswersShowNothing() {
        QFETCH(PermissionStatus, current);
        QFETCH(PermissionStatus, answer);
        source_->current = current;
        source_->answer = answer;
        PermissionHelper::setSource(source_);
        start(PermissionHelper::ensurePhotosPermission(screen_.get()));
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, true);
        QTEST(source_->requests, "requests");
        QCOMPARE(openDialogCount(), 0);
    }

    void refusalExplainsHowToGrant_data() {
        QTest::addColumn<int>("which");  // 0 photos, 1 microphone, 2 camera
        QTest::addColumn<PermissionStatus>("answer");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("settingsOpened");
        QTest::newRow("photos denied, 取消") << 0 << PermissionStatus::Denied << "permissionCancel"
                                             << "相册" << 0;
        QTest::newRow("microphone permanently denied, 去设置")
            << 1 << PermissionStatus::PermanentlyDenied << "permissionOpenSettings"
            << "麦克风" << 1;
        QTest::newRow("camera restricted, 去设置")
            << 2 << PermissionStatus::Restricted << "permissionOpenSettings"
            << "相机" << 1;
    }
    void refusalExplainsHowToGrant() {
        QFETCH(int, which);
        QFETCH(PermissionStatus, answer);
        QFETCH(QString, button);
        QFETCH(QString, name);
        source_->answer = answer;
        PermissionHelper::setSource(source_);
        QWidget *screen = screen_.get();
        start(which == 0   ? PermissionHelper::ensurePhotosPermission(screen)
              : which == 1 ? PermissionHelper::ensureMicPermission(screen)
                           : PermissionHelper::ensureCameraPermission(screen));

        QTRY_VERIFY(openDialog());
        PermissionDialog *dialog = openDialog();
        QCOMPARE(openDialogCount(), 1);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("需要权限"));
        QCOMPARE(dialog->parentWidget(), screen);
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("permissionText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("此功能需要") + name +
                                   QStringLiteral("权限。\n\n请前往「设置」打开 tovi 的") + name +
                                   QStringLiteral("权限后再试。"));
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("permissionCancel"));
        auto *settings = dialog->findChild<QPushButton *>(QStringLiteral("permissionOpenSettings"));
        QVERIFY(cancel && settings);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QCOMPARE(settings->text(), QStringLiteral("去设置"));
        QCOMPARE(cancel->accessibleName(), QStringLiteral("取消"));
        QCOMPARE(settings->accessibleName(), QStringLiteral("去设置"));
        QVERIFY(!result_.has_value());  // waits for the dialog

        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, false);
        QTEST(source_->settingsOpened, "settingsOpened");
        QTRY_COMPARE(openDialogCount(), 0);
        QCOMPARE(source_->requests, 1);
    }

    void screenGoneBeforeTheRefusalShowsNothing() {
        source_->holdRequest = true;
        PermissionHelper::setSource(source_);
        start(PermissionHelper::ensureCameraPermission(screen_.get()));
        screen_.reset();  // the user left the screen while the platform was asking
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, false);
        QCOMPARE(source_->requests, 1);
        QCOMPARE(openDialogCount(), 0);
    }

    void screenClosedWithTheDialogOpenAnswersFalse() {
        PermissionHelper::setSource(source_);
        start(PermissionHelper::ensurePhotosPermission(screen_.get()));
        QTRY_VERIFY(openDialog());
        screen_.reset();
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, false);
        QCOMPARE(source_->settingsOpened, 0);
    }

    void escapeKeyCancels() {
        PermissionHelper::setSource(source_);
        start(PermissionHelper::ensurePhotosPermission(screen_.get()));
        QTRY_VERIFY(openDialog());
        QTest::keyClick(openDialog(), Qt::Key_Escape);
        QTRY_VERIFY(result_.has_value());
        QCOMPARE(*result_, false);
        QCOMPARE(source_->settingsOpened, 0);
    }
};

QTEST_MAIN(TestPermissionHelper)
#include "test_permission_helper.moc"

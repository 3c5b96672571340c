#include "platform/app_paths.h"
#include "platform/gui/app_tray.h"
#include "platform/gui/main_window.h"
#include "platform/preferences.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void firstStartIsCentredAtTheDefaultSize();
    void titleNamesTheAccountOnce_data();
    void titleNamesTheAccountOnce();
    void unusableSavedSizesFallBack_data();
    void unusableSavedSizesFallBack();
    void burstOfResizesIsSavedOnce();
    void maximisedWindowComesBackMaximised();
    void closeRequestsAreIntercepted();
    void wakeBringsTheWindowBack();
    void trayMenu();
    void closingToTheTraySaysSoOncePerProfile();
    void trayIconFollowsUnreadMessages();

private:
    std::unique_ptr<QTemporaryDir> home_;
    static constexpr int kDelayMs = 60;
};

void TestMainWindow::initTestCase() {
    MainWindow::timings().sizeSaveDelayMs = kDelayMs;
}

void TestMainWindow::init() {
    // Each test is a fresh installation.
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
    Preferences::reopen();
}

void TestMainWindow::firstStartIsCentredAtTheDefaultSize() {
    MainWindow w;
    w.showRestored();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1000, 680));
    QCOMPARE(w.minimumSize(), QSize(800, 560));
    QVERIFY(!w.isMaximized());
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.windowTitle(), QStringLiteral("汀语"));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((w.geometry().center() - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window centre %1,%2")
                            .arg(w.geometry().center().x())
                            .arg(w.geometry().center().y())));
    // Smaller than the minimum is not possible.
    w.resize(300, 200);
    QTRY_COMPARE(w.size(), QSize(800, 560));
}

void TestMainWindow::titleNamesTheAccountOnce_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("title");
    QTest::newRow("signed out") << QStringLiteral("汀语") << QString() << QStringLiteral("汀语");
    QTest::newRow("signed in") << QStringLiteral("汀语") << QStringLiteral("林小溪")
                               << QStringLiteral("汀语 - 林小溪");
    QTest::newRow("second copy") << QStringLiteral("汀语 (2)") << QStringLiteral("林小溪")
                                 << QStringLiteral("汀语 (2) - 林小溪");
    QTest::newRow("blank name") << QStringLiteral("汀语 (2)") << QStringLiteral("  ")
                                << QStringLiteral("汀语 (2)");
}

void TestMainWindow::titleNamesTheAccountOnce() {
    QFETCH(QString, label);
    QFETCH(QString, account);
    QFETCH(QString, title);
    MainWindow w(label);
    w.setAccountName(QStringLiteral("someone else"));
    w.setAccountName(account);
    QCOMPARE(w.windowTitle(), title);
}

void TestMainWindow::unusableSavedSizesFallBack_data() {
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("saved") << QVariant(1200.0) << QVariant(900.0) << QSize(1200, 900);
    QTest::newRow("fractional") << QVariant(1100.6) << QVariant(700.2) << QSize(1101, 700);
    QTest::newRow("text") << QVariant(QStringLiteral("wide")) << QVariant(700.0)
                          << QSize(1000, 700);
    QTest::newRow("below the minimum") << QVariant(10.0) << QVariant(-5.0) << QSize(800, 680);
}

void TestMainWindow::unusableSavedSizesFallBack() {
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QSize, expected);
    Preferences::store().setValue(MainWindow::widthKey(), width);
    Preferences::store().setValue(MainWindow::heightKey(), height);
    MainWindow w;
    QCOMPARE(w.size(), expected);
}

void TestMainWindow::burstOfResizesIsSavedOnce() {
    MainWindow w;
    QSignalSpy saved(&w, &MainWindow::sizeSaved);
    w.showRestored();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Opening at the remembered size is not a change worth saving.
    QTest::qWait(kDelayMs * 3);
    QCOMPARE(saved.size(), 0);

    // A drag: many sizes in a row, each well inside the delay.
    for (int i = 1; i <= 20; ++i) {
        w.resize(900 + 10 * i, 600 + 5 * i);
        QTest::qWait(kDelayMs / 6);
        QCOMPARE(saved.size(), 0);
    }
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toSize(), QSize(1100, 700));
    QTest::qWait(kDelayMs * 3);
    QCOMPARE(saved.size(), 1);

    // What a restart reads.
    Preferences::reopen();
    QCOMPARE(Preferences::store().value(MainWindow::widthKey()).toDouble(), 1100.0);
    QCOMPARE(Preferences::store().value(MainWindow::heightKey()).toDouble(), 700.0);
    QCOMPARE(Preferences::store().value(MainWindow::maximizedKey()).toBool(), false);
}

void TestMainWindow::maximisedWindowComesBackMaximised() {
    {
        MainWindow w;
        QSignalSpy saved(&w, &MainWindow::sizeSaved);
        w.showRestored();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(1040, 700);
        QTRY_COMPARE(saved.size(), 1);

        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        QCOMPARE(Preferences::store().value(MainWindow::maximizedKey()).toBool(), true);
        // The maximised size never replaces the normal one.
        QTest::qWait(kDelayMs * 3);
        QCOMPARE(saved.size(), 1);
        w.closeForQuit();
    }
    Preferences::reopen();
    QCOMPARE(Preferences::store().value(MainWindow::widthKey()).toDouble(), 1040.0);

    MainWindow again;
    QCOMPARE(again.size(), QSize(1040, 700));
    again.showRestored();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_VERIFY(again.isMaximized());

    // Un-maximising returns to the size it had before, and says so at once.
    again.showNormal();
    QTRY_VERIFY(!again.isMaximized());
    QCOMPARE(Preferences::store().value(MainWindow::maximizedKey()).toBool(), false);
    QTRY_COMPARE(again.size(), QSize(1040, 700));
}

void TestMainWindow::closeRequestsAreIntercepted() {
    MainWindow w;
    w.showRestored();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Nowhere to hide (no notification area here): the window minimises.
    QVERIFY(!w.close());
    QTRY_VERIFY(w.isMinimized());
    w.bringToFront();
    QTRY_VERIFY(!w.isMinimized());

    int asked = 0;
    w.setCloseHandler([&asked] { ++asked; });
    QVERIFY(!w.close());
    QCOMPARE(asked, 1);
    QVERIFY(w.isVisible());

    // Quitting closes for real, and a size change still waiting is kept.
    QSignalSpy saved(&w, &MainWindow::sizeSaved);
    w.resize(1010, 690);
    QTRY_VERIFY(w.sizeSavePending());
    w.closeForQuit();
    QVERIFY(!w.isVisible());
    QCOMPARE(asked, 1);
    QCOMPARE(saved.size(), 1);
}

void TestMainWindow::wakeBringsTheWindowBack() {
    MainWindow w;
    w.showRestored();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.hide();
    w.bringToFront();
    QVERIFY(w.isVisible());
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    w.showMinimized();
    QTRY_VERIFY(w.isMinimized());
    w.bringToFront();
    QTRY_VERIFY(!w.isMinimized());
    QVERIFY(w.isMaximized());
}

void TestMainWindow::trayMenu() {
    AppTray tray;
    QCOMPARE(tray.icon()->toolTip(), QStringLiteral("汀语"));
    QVERIFY(!tray.icon()->icon().isNull());
    QStringList labels;
    for (QAction *a : tray.menu()->actions()) {
        labels.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("多开新窗口"),
                                  QStringLiteral("-"), QStringLiteral("退出 汀语")}));

    QSignalSpy show(&tray, &AppTray::showRequested);
    QSignalSpy launch(&tray, &AppTray::newInstanceRequested);
    QSignalSpy quit(&tray, &AppTray::quitRequested);
    tray.action(QStringLiteral("new_instance"))->trigger();
    tray.action(QStringLiteral("quit"))->trigger();
    tray.action(QStringLiteral("show"))->trigger();
    // A click on the icon shows the window as well.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Context);
    QCOMPARE(show.size(), 2);
    QCOMPARE(launch.size(), 1);
    QCOMPARE(quit.size(), 1);
}

void TestMainWindow::closingToTheTraySaysSoOncePerProfile() {
    AppTray tray;
    QSignalSpy hint(&tray, &AppTray::hiddenHintShown);
    {
        MainWindow w;
        connect(&w, &MainWindow::hiddenToTray, &tray, &AppTray::noteWindowHidden);
        w.showRestored();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // As the shell does where a notification area shows.
        w.setCloseHandler([&w] { w.hide(); });
        w.close();
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(hint.size(), 1);
        w.bringToFront();
        w.close();
        QTRY_VERIFY(!w.isVisible());
        // Quitting is no hiding to the tray.
        w.bringToFront();
        w.closeForQuit();
    }
    QCOMPARE(hint.size(), 1);
    // Remembered in this profile's preferences, across starts.
    Preferences::reopen();
    AppTray later;
    QSignalSpy laterHint(&later, &AppTray::hiddenHintShown);
    later.noteWindowHidden();
    QCOMPARE(laterHint.size(), 0);
}

void TestMainWindow::trayIconFollowsUnreadMessages() {
    AppTray tray;
    QPixmap idle(16, 16);
    idle.fill(Qt::green);
    QPixmap dot(16, 16);
    dot.fill(Qt::red);
    tray.setIcons(QIcon(idle), QIcon(dot));
    auto shown = [&tray] { return tray.icon()->icon().pixmap(16).toImage().pixelColor(8, 8); };
    QCOMPARE(shown(), QColor(Qt::green));
    tray.setUnreadCount(3);
    QVERIFY(tray.showsUnread());
    QCOMPARE(shown(), QColor(Qt::red));
    tray.setUnreadCount(0);
    QCOMPARE(shown(), QColor(Qt::green));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

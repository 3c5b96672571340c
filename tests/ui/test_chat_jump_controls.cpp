// The desktop chat's jump controls against the dev server, by keyboard: the
// find bar's calendar opens a date picker (arrows, Enter, Esc), a picked day
// shows its first message at the top, marked; "回到第一条消息" pages back with
// a progress line that Esc cancels; a day after the newest message says so.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/chat_find_bar.h"
#include "pages/desktop/chat_jump_line.h"
#include "pages/desktop/chat_jump_picker.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/message_store.h"
#include "unnamed_controls.h"
#include "utils/time_display.h"
#include "widgets/message_flash.h"
#include "widgets/notice.h"
#include "widgets/timeline_view.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// m000..m149: day 0 m000-m049, day 1 m050-m099, day 2 none, day 3 m100-m149;
// day 3 is two days before today.
constexpr int kMessages = 150;

QDate dayDate(int day) {
    return displayDayOf(TimeDisplay::nowMs()).addDays(day - 5);
}

qint64 timeOf(int i) {
    const int day = i < 50 ? 0 : i < 100 ? 1 : 3;
    return displayDayStartMs(dayDate(day)) + 9 * 3'600'000 + qint64(i % 50) * 60'000;
}

QString textOf(int i) {
    return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
}

void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, key, mods);
}

}  // namespace

class TestChatJumpControls : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> me_;
    std::unique_ptr<ServerTestUser> peer_;
    QHash<QString, QString> idOf_;  // text → server id
    std::unique_ptr<DesktopChatArea> area_;
    std::unique_ptr<DesktopChatAreaView> view_;

    // The chat opened afresh on an empty cache, its newest page in.
    void openChat() {
        view_.reset();
        area_.reset();
        QVERIFY(MessageStore::instance().clearAll() != LocalDB::kFailed);
        ConversationItem item;
        item.id = ConversationItem::p2pKey(peer_->id);
        item.kind = QStringLiteral("p2p");
        item.peerId = peer_->id;
        item.name = QStringLiteral("对方");
        area_ = std::make_unique<DesktopChatArea>(item);
        view_ = std::make_unique<DesktopChatAreaView>(area_.get());
        view_->resize(800, 700);
        view_->show();
        view_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        area_->open();
        QTRY_VERIFY_WITH_TIMEOUT(!area_->loading() && area_->messages().size() > 1, 10000);
        QCOMPARE(area_->messages().first().content.value_or(QString()), textOf(kMessages - 1));
    }

    // The picker from the find bar, by keyboard.
    void openPicker() {
        // The offscreen platform leaves the window inactive once a popup closed.
        view_->activateWindow();
        QTRY_VERIFY(view_->isActiveWindow());
        view_->openFind();
        QTRY_VERIFY(view_->findBar()->field()->hasFocus());
        press(Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(view_->jumpPicker()->isVisible());
        QTRY_VERIFY(view_->jumpPicker()->calendar()->isAncestorOf(QApplication::focusWidget()));
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dir_.path().toUtf8());
        LocalDB::instance().setDirectoryForTests(dir_.path());
        ImageCache::instance().setDiskFolderForTests(dir_.path() + QStringLiteral("/images"));
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        me_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13900080001"));
        peer_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13900080002"));
        bool saved = false;
        TokenStore::save(me_->token, me_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
        QStringList ids;
        for (int i = 0; i < kMessages; ++i) {
            const ServerReply r = peer_->call("POST", "/messages",
                                              QJsonObject{{"chat_type", 1},
                                                          {"receiver_id", me_->id},
                                                          {"msg_type", "text"},
                                                          {"content", textOf(i)}});
            QVERIFY(r.ok());
            ids << r.obj().value("id").toVariant().toString();
            idOf_.insert(textOf(i), ids.last());
        }
        QVERIFY(server_->setMessageTimes(ids, timeOf));
    }

    void cleanupTestCase() {
        view_.reset();
        area_.reset();
    }

    void everyControlIsNamed() {
        openChat();
        openPicker();
        QCOMPARE(view_->findBar()->dateButton()->toolTip(), QStringLiteral("按日期查找"));
        QCOMPARE(tovi_test::unnamedControls(view_->findBar()), QStringList());
        QCOMPARE(tovi_test::unnamedControls(view_->jumpPicker()), QStringList());
        QCOMPARE(tovi_test::unnamedControls(view_->jumpLine(), false), QStringList());
        // Nothing after today can be picked; Esc closes the picker.
        QCOMPARE(view_->jumpPicker()->calendar()->maximumDate(),
                 displayDayOf(TimeDisplay::nowMs()));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!view_->jumpPicker()->isVisible());
    }

    // The picker starts at the oldest day shown (day 3): two days back is day
    // 1, one forward the day after the newest message.
    void aPickedDayShowsItsFirstMessageAtTheTop_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("target");  // empty: nothing after the day
        QTest::newRow("a day with messages") << Qt::Key_Left << 2 << textOf(50);
        QTest::newRow("a day without: the next one") << Qt::Key_Left << 1 << textOf(100);
        QTest::newRow("after the newest") << Qt::Key_Right << 1 << QString();
    }
    void aPickedDayShowsItsFirstMessageAtTheTop() {
        QFETCH(Qt::Key, key);
        QFETCH(int, presses);
        QFETCH(QString, target);
        openChat();
        const QStringList before = [this] {
            QStringList out;
            for (const Message &m : area_->messages()) {
                out << m.id;
            }
            return out;
        }();
        openPicker();
        QCOMPARE(view_->jumpPicker()->calendar()->selectedDate(), dayDate(3));
        for (int i = 0; i < presses; ++i) {
            press(key);
        }
        press(Qt::Key_Return);
        QTRY_VERIFY(!view_->jumpPicker()->isVisible());
        if (target.isEmpty()) {
            QTRY_VERIFY(Notice::current(view_.get()));
            QCOMPARE(Notice::current(view_.get())->text(), QStringLiteral("该日期之后没有消息"));
            QStringList now;
            for (const Message &m : area_->messages()) {
                now << m.id;
            }
            QCOMPARE(now, before);
            return;
        }
        const QString id = idOf_.value(target);
        QTRY_COMPARE_WITH_TIMEOUT(view_->flash()->messageId(), id, 15000);
        QTRY_VERIFY(view_->flash()->showing());
        QVERIFY(!view_->jumpLine()->isVisible());
        // At the top of the view (older messages may come in above it, the
        // view keeping its place).
        TimelineView *timeline = view_->timeline();
        QTRY_VERIFY(timeline->isOnScreen(id));
        QVERIFY2(timeline->rectOf(id).top() < timeline->viewport()->height() / 4,
                 qPrintable(QString::number(timeline->rectOf(id).top())));
    }

    // "回到第一条消息" by keyboard: Tab from the calendar to the button, Space.
    // Esc while it pages cancels and leaves the chat; a second run lands.
    void theFirstMessageByKeyboardAndEscCancels() {
        openChat();
        QStringList before;
        for (const Message &m : area_->messages()) {
            before << m.id;
        }
        bool lineShown = false;
        bool cancelOnce = true;
        connect(area_.get(), &DesktopChatArea::jumpProgress, this, [&](int n) {
            lineShown = view_->jumpLine()->isVisible() &&
                        view_->jumpLine()->label()->text().contains(QString::number(n));
            if (cancelOnce) {
                cancelOnce = false;
                press(Qt::Key_Escape);
            }
        });
        for (int run = 0; run < 2; ++run) {
            openPicker();
            for (int i = 0;
                 i < 10 && QApplication::focusWidget() != view_->jumpPicker()->firstButton(); ++i) {
                press(Qt::Key_Tab);
            }
            QCOMPARE(QApplication::focusWidget(), view_->jumpPicker()->firstButton());
            press(Qt::Key_Space);
            QTRY_VERIFY(!view_->jumpPicker()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!area_->jumping(), 15000);
            QVERIFY(lineShown);
            QVERIFY(!view_->jumpLine()->isVisible());
            if (run == 0) {
                QStringList now;
                for (const Message &m : area_->messages()) {
                    now << m.id;
                }
                QCOMPARE(now, before);
                QVERIFY(view_->flash()->messageId().isEmpty());
            }
        }
        QTRY_COMPARE(view_->flash()->messageId(), idOf_.value(textOf(0)));
        QCOMPARE(area_->messages().last().content.value_or(QString()), textOf(0));
        QVERIFY(!area_->hasMore());
    }
};

QTEST_MAIN(TestChatJumpControls)
#include "test_chat_jump_controls.moc"

// The moments screens offscreen: the card layout's rules, the feed model, the
// keyboard on the feed, the publish dialog's checks, and the phone screens
// reached by route, against the dev server.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/desktop_moments_panel.h"
#include "pages/desktop/moment_publish_dialog.h"
#include "pages/moment_cover_header.h"
#include "pages/moments_feed_page.h"
#include "pages/moments_pages.h"
#include "pages/my_moments_page.h"
#include "pages/publish_moment_page.h"
#include "router.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/token_store.h"
#include "state/moment_composer_state.h"
#include "state/moments_feed_state.h"
#include "utils/async.h"
#include "widgets/busy_button.h"
#include "widgets/moment_card_layout.h"
#include "widgets/moment_composer_form.h"
#include "widgets/moment_feed_model.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/moment_feed_view.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QJsonObject record(int pictures, bool video = false, bool own = false) {
    QJsonArray media;
    for (int i = 0; i < pictures; ++i) {
        media.append(
            QJsonObject{{"type", "image"}, {"url", QStringLiteral("/uploads/p%1.png").arg(i)}});
    }
    if (video) {
        media.append(QJsonObject{{"type", "video"}, {"url", "/uploads/v.mp4"}});
    }
    return QJsonObject{{"id", "1"},        {"user_id", "9"},
                       {"nickname", "乙"}, {"content", "看 www.example.com 吧"},
                       {"media", media},   {"can_delete", own}};
}

// The controls in `root` a screen reader could not name.
QStringList unnamedControls(QWidget *root) {
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                             qobject_cast<QAbstractItemView *>(w);
        if (!control || w->inherits("QComboBoxListView") ||
            w->parentWidget()->inherits("QComboBoxPrivateContainer")) {
            continue;
        }
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) {
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                              : w->objectName());
        }
    }
    return out;
}

}  // namespace

class TestMomentsScreens : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ImageCache::instance().setDiskFolderForTests(data_.path() + "/images");
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13600000031"));
        bool saved = false;
        TokenStore::save(a_->token, a_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
    }

    void cardLayout_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QSize>("firstTile");
        QTest::newRow("one picture") << 1 << false << 1 << QSize(160, 120);
        QTest::newRow("four in two rows") << 4 << false << 4 << QSize(80, 80);
        QTest::newRow("twelve show nine") << 12 << false << 9 << QSize(72, 72);
        QTest::newRow("a video, no tiles") << 0 << true << 0 << QSize();
    }
    void cardLayout() {
        QFETCH(int, pictures);
        QFETCH(bool, video);
        QFETCH(int, tiles);
        QFETCH(QSize, firstTile);
        const MomentCardLayout l(MomentRecord(record(pictures, video)), 320, false);
        QCOMPARE(l.pictureRects().size(), tiles);
        QCOMPARE(l.pictures().size(), tiles);
        if (tiles > 0) {
            QCOMPARE(l.pictureRects().first().size(), firstTile);
            QVERIFY(l.pictures().first().startsWith(server_->baseUrl().toString()));
            // Nothing leaves the card.
            QVERIFY(l.pictureRects().last().right() < 320);
            QVERIFY(l.pictureRects().last().bottom() < l.footerRect().top());
        }
        QCOMPARE(l.videoRect().isEmpty(), !video);
        QVERIFY(l.removeRect().isEmpty());
        const QRect like = l.likeRect();
        QCOMPARE(l.hitTest(like.center()).part, MomentCardLayout::Part::like);
        QCOMPARE(l.hitTest(l.commentRect().center()).part, MomentCardLayout::Part::comment);
        // The link in the text is found where it is drawn.
        const MomentCardLayout::Text &t = l.content();
        const QTextLine line = t.layout->lineAt(0);
        const int at = int(QStringLiteral("看 ").size()) + 2;
        const QPoint onLink =
            t.origin + QPoint(int(line.cursorToX(at)), int(line.y() + line.height() / 2));
        QCOMPARE(l.hitTest(onLink).link, QStringLiteral("www.example.com"));
        QVERIFY(!MomentCardLayout(MomentRecord(record(1, false, true)), 320, true)
                     .removeRect()
                     .isEmpty());
    }

    // The feed's model follows the state (checked by Qt's model tester); Space
    // on the current card likes it, and the card reads its text to screen readers.
    void feedModelAndKeys() {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(a_->call("POST", "/moments",
                             QJsonObject{{"content", QStringLiteral("第%1条").arg(i)}})
                        .ok());
        }
        DesktopMomentsPanel panel;
        panel.resize(300, 600);
        QAbstractItemModelTester tester(panel.pane()->feed()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        panel.show();
        MomentsFeedState *feed = panel.state();
        QTRY_VERIFY(feed->loaded());
        QCOMPARE(feed->items().size(), 3);
        MomentFeedView *view = panel.pane()->feed();
        QVERIFY(view->model()
                    ->index(0, 0)
                    .data(Qt::AccessibleTextRole)
                    .toString()
                    .contains(QStringLiteral("第2条")));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(feed->items()[0].liked());
        QTRY_VERIFY(a_->call("GET", "/moments/user/" + a_->id)
                        .list()
                        .first()
                        .toObject()
                        .value("liked")
                        .toBool());
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
    }

    void blankPublishAsksForContent() {
        QWidget window;
        window.resize(600, 500);
        window.show();
        auto *dialog = new MomentPublishDialog(&window);
        dialog->open();
        QTest::keyClicks(dialog->form()->textEdit(), QStringLiteral("   "));
        QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
        QVERIFY(Notice::current(dialog));
        QCOMPARE(Notice::current(dialog)->text(), QStringLiteral("请输入内容"));
        QVERIFY(!dialog->state()->posting());
        // Pictures picked after a video are refused with the reason.
        QTemporaryDir files;
        const QString clip = files.filePath("c.mp4");
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not much");
        f.close();
        dialog->form()->pickVideoForTests = [clip] { return clip; };
        QTest::mouseClick(dialog->form()->addVideoButton(), Qt::LeftButton);
        QCOMPARE(dialog->state()->video(), clip);
        QVERIFY(!dialog->form()->addPicturesButton()->isEnabled());
        QCOMPARE(dialog->form()->tileCount(), 1);
        dialog->reject();
    }

    // A first page that fails shows why, with a retry that works once the
    // server answers; every control on the panel and its dialogs has a name.
    void failedLoadOffersRetryAndControlsAreNamed() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 deadPort = probe.serverPort();
        probe.close();
        AppConfig::instance().setServerUrl(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort)));
        ApiClient::instance().resetForTests();

        QWidget window;
        window.resize(600, 700);
        auto *panel = new DesktopMomentsPanel(&window);
        panel->setGeometry(0, 0, 300, 700);
        window.show();
        QTRY_COMPARE(panel->pane()->shownPage(), QStringLiteral("error"));
        QVERIFY(!panel->state()->loadError().isEmpty());
        auto *reason = panel->findChild<QLabel *>("momentsErrorReason");
        QVERIFY(reason && reason->isVisible());
        QCOMPARE(reason->text(), panel->state()->loadError());

        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        QTest::mouseClick(panel->findChild<QPushButton *>("momentsRetry"), Qt::LeftButton);
        QTRY_VERIFY(panel->state()->loaded());
        QVERIFY(panel->state()->loadError().isEmpty());
        QVERIFY(panel->pane()->shownPage() != QStringLiteral("error"));
        QCOMPARE(unnamedControls(panel), QStringList());

        panel->openPublishDialog();
        MomentPublishDialog *publish = nullptr;
        QTRY_VERIFY((publish = window.findChild<MomentPublishDialog *>()) != nullptr);
        QCOMPARE(unnamedControls(publish), QStringList());
        publish->reject();
    }

    void phoneRoutes() {
        Router router;
        router.setGuardSource([] { return GuardInput{false, true, false}; });
        registerMomentPages(router, nullptr);
        router.view()->resize(400, 760);
        router.view()->show();
        router.go(QStringLiteral("/moments/feed"));
        auto *feedPage = qobject_cast<MomentsFeedPage *>(router.currentPage());
        QVERIFY(feedPage);
        QTRY_VERIFY(feedPage->state()->loaded());
        QTRY_COMPARE(feedPage->pane()->endLine()->text(), QStringLiteral("— 没有更多 —"));
        QCOMPARE(unnamedControls(feedPage), QStringList());

        // The composer: posting closes it and the feed reads again.
        feedPage->compose();
        auto *composer = qobject_cast<PublishMomentPage *>(router.currentPage());
        QVERIFY(composer);
        QCOMPARE(unnamedControls(composer), QStringList());
        composer->form()->textEdit()->setPlainText(QStringLiteral("手机上发的"));
        QTest::mouseClick(composer->publishButton(), Qt::LeftButton);
        QTRY_COMPARE(router.currentPage(), static_cast<QWidget *>(feedPage));
        QTRY_COMPARE(feedPage->state()->items().first().content(), QStringLiteral("手机上发的"));

        // One's own page: a new cover is uploaded and kept on the server.
        startDetached(router.push(QStringLiteral("/moments/user/") + a_->id));
        auto *mine = qobject_cast<MyMomentsPage *>(router.currentPage());
        QVERIFY(mine && mine->isMine());
        QTRY_VERIFY(mine->state()->loaded());
        QCOMPARE(unnamedControls(mine), QStringList());
        QTemporaryDir files;
        const QString picture = files.filePath("cover.png");
        QImage img(90, 60, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QVERIFY(img.save(picture));
        mine->pickCoverForTests = [picture] { return picture; };
        QTest::mouseClick(mine->cover(), Qt::LeftButton, {}, QPoint(20, 120));
        QTRY_VERIFY(!a_->call("GET", "/user/me").obj().value("moments_cover").toString().isEmpty());
        QTRY_VERIFY(!mine->cover()->coverUrl().isEmpty());
    }
};

QTEST_MAIN(TestMomentsScreens)
#include "test_moments_screens.moc"

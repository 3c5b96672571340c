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
#include "widgets/moment_comment_dialog.h"
#include "widgets/moment_composer_form.h"
#include "widgets/moment_feed_delegate.h"
#include "widgets/moment_feed_model.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/moment_feed_view.h"
#include "widgets/moment_video_player.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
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

QByteArray jpeg(int n) {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(n * 29 % 360, 150, 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 80);
    return bytes;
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

    // The keys of the playing video: Space pauses and resumes (it used to
    // crash), Escape stops and hides it.
    void videoPlayerKeys() {
        QWidget host;
        host.resize(400, 300);
        host.show();
        auto *player = new MomentVideoPlayer(&host);
        player->resize(320, 240);
        QSignalSpy stopped(player, &MomentVideoPlayer::stopped);
        player->play(
            QUrl::fromLocalFile(QDir::temp().filePath("tovi-no-such-video.mp4")).toString());
        QVERIFY(player->isVisible());
        QTest::keyClick(player, Qt::Key_Space);
        QTest::keyClick(player, Qt::Key_Space);
        if (player->isVisible()) {
            QTest::keyClick(player, Qt::Key_Escape);
        }
        QTRY_COMPARE(stopped.count(), 1);
        QVERIFY(!player->isVisible());
        QVERIFY(player->url().isEmpty());
    }

    void unplayableVideoSaysSo() {
        QWidget host;
        host.resize(400, 300);
        host.show();
        auto *player = new MomentVideoPlayer(&host);
        QSignalSpy stopped(player, &MomentVideoPlayer::stopped);
        player->play(
            QUrl::fromLocalFile(QDir::temp().filePath("tovi-no-such-video.mp4")).toString());
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 15000);
        QVERIFY(Notice::current(&host));
        QCOMPARE(Notice::current(&host)->text(), QStringLiteral("视频无法播放"));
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

    // From the panel's dialog: a video upload shows its progress and can be
    // called off (nothing is posted, the video stays chosen); then three
    // pictures are posted and head the feed.
    void publishDialogProgressCancelAndPictures() {
        QWidget window;
        window.resize(600, 700);
        auto *panel = new DesktopMomentsPanel(&window);
        panel->setGeometry(0, 0, 300, 700);
        window.show();
        QTRY_VERIFY(panel->state()->loaded());
        const qsizetype before = a_->call("GET", "/moments/user/" + a_->id).list().size();

        panel->openPublishDialog();
        MomentPublishDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<MomentPublishDialog *>()) != nullptr);
        MomentComposerForm *form = dialog->form();
        QTemporaryDir files;
        const QString clip = files.filePath("long.mp4");
        {
            QFile f(clip);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(40 << 20, 'v'));
        }
        form->pickVideoForTests = [clip] { return clip; };
        QTest::mouseClick(form->addVideoButton(), Qt::LeftButton);
        QCOMPARE(dialog->state()->video(), clip);
        form->textEdit()->setPlainText(QStringLiteral("一段视频"));

        // Part way through, the bar shows how far it got and 取消上传 calls it off.
        bool sawProgress = false;
        QMetaObject::Connection midway =
            connect(dialog->state(), &MomentComposerState::progressChanged, dialog, [&](double p) {
                if (sawProgress || p <= 0 || p >= 1) {
                    return;
                }
                sawProgress = form->progressBar()->isVisible() &&
                              form->progressBar()->value() == int(p * 100) &&
                              form->cancelUploadButton()->isVisible() &&
                              form->cancelUploadButton()->isEnabled() &&
                              !dialog->publishButton()->isEnabled();
                QTest::mouseClick(form->cancelUploadButton(), Qt::LeftButton);
            });
        QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
        QVERIFY(dialog->state()->posting());
        QTRY_VERIFY(!dialog->state()->posting());
        disconnect(midway);
        QVERIFY(sawProgress);
        QVERIFY(Notice::current(dialog));
        QCOMPARE(Notice::current(dialog)->text(), QStringLiteral("已取消上传"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->state()->video(), clip);
        QVERIFY(!form->progressBar()->isVisible());
        QVERIFY(dialog->publishButton()->isEnabled());
        QTest::qWait(300);
        QCOMPARE(a_->call("GET", "/moments/user/" + a_->id).list().size(), before);

        // The video's tile takes it away again; three pictures go instead.
        QAbstractButton *dropVideo = nullptr;
        for (QAbstractButton *b : form->findChildren<QAbstractButton *>()) {
            if (b->accessibleName().startsWith(QStringLiteral("移除视频"))) {
                dropVideo = b;
            }
        }
        QVERIFY(dropVideo);
        QTest::mouseClick(dropVideo, Qt::LeftButton);
        QVERIFY(dialog->state()->video().isEmpty());
        QStringList three;
        for (int i = 0; i < 3; ++i) {
            three << files.filePath(QStringLiteral("p%1.jpg").arg(i));
            QVERIFY(QImage::fromData(jpeg(i)).save(three.last()));
        }
        form->pickPicturesForTests = [three] { return three; };
        QTest::mouseClick(form->addPicturesButton(), Qt::LeftButton);
        QCOMPARE(form->tileCount(), 3);
        QVERIFY(!form->addVideoButton()->isEnabled());
        QCOMPARE(unnamedControls(dialog), QStringList());
        form->textEdit()->setPlainText(QStringLiteral("三张照片"));
        QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<MomentPublishDialog *>() == nullptr);
        QTRY_COMPARE(panel->state()->items().first().content(), QStringLiteral("三张照片"));
        QCOMPARE(panel->state()->items().first().media().size(), 3);
        QCOMPARE(a_->call("GET", "/moments/user/" + a_->id).list().size(), before + 1);
        QTRY_VERIFY(panel->pane()->feed()->pictureRect(0, 2).isValid());

        // The comments of that post, in their dialog, are named too.
        panel->pane()->openComments(panel->state()->items().first().id());
        MomentCommentDialog *comments = nullptr;
        QTRY_VERIFY((comments = window.findChild<MomentCommentDialog *>()) != nullptr);
        QCOMPARE(unnamedControls(comments), QStringList());
        comments->reject();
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

    // Pictures of posts far above the screen are let go as the feed scrolls
    // on, and come back when it returns to them.
    void farOffPostsLetGoOfTheirPictures() {
        for (int i = 0; i < 24; ++i) {
            const QString url = a_->upload("image", jpeg(i), QStringLiteral("far%1.jpg").arg(i))
                                    .obj()
                                    .value("url")
                                    .toString();
            QVERIFY(!url.isEmpty());
            QVERIFY(a_->call("POST", "/moments",
                             QJsonObject{{"content", QStringLiteral("远处 %1").arg(i)},
                                         {"media", QJsonArray{QJsonObject{{"type", "image"},
                                                                          {"url", url}}}}})
                        .ok());
        }
        QWidget window;
        window.resize(300, 400);
        auto *panel = new DesktopMomentsPanel(&window);
        panel->setGeometry(0, 0, 300, 400);
        window.show();
        MomentsFeedState *feed = panel->state();
        MomentFeedView *view = panel->pane()->feed();
        MomentFeedDelegate *delegate = view->feedDelegate();
        QTRY_VERIFY(feed->loaded());
        QTRY_VERIFY(delegate->holdsPicturesOf(0));

        // Down to the end a screen at a time, loading the pages on the way.
        QScrollBar *bar = view->verticalScrollBar();
        for (int guard = 0; guard < 200 && (feed->hasMore() || feed->loadingMore()); ++guard) {
            bar->setValue(bar->value() + view->viewport()->height());
            QTest::qWait(20);
        }
        QTest::qWait(100);  // the last page laid out
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + view->viewport()->height());
            QTest::qWait(20);
        }
        QVERIFY(!feed->hasMore());
        QVERIFY(feed->items().size() >= 24);
        const int last = int(feed->items().size()) - 1;
        QVERIFY(
            view->visualRect(view->model()->index(last, 0)).intersects(view->viewport()->rect()));
        QVERIFY(!delegate->holdsPicturesOf(0));
        QVERIFY(!delegate->holdsPicturesOf(1));
        // Only rows within a few screens of the bottom hold pictures.
        for (int row = 0; row <= last; ++row) {
            if (delegate->holdsPicturesOf(row)) {
                QVERIFY2(view->visualRect(view->model()->index(row, 0)).bottom() >
                             -3 * view->viewport()->height(),
                         qPrintable(QString::number(row)));
            }
        }

        bar->setValue(0);
        QTRY_VERIFY(delegate->holdsPicturesOf(0));
    }
};

QTEST_MAIN(TestMomentsScreens)
#include "test_moments_screens.moc"

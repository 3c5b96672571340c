// Two friends and their moments: A is this client (the desktop moments panel
// over its services and WebSocket), B a second client speaking plain REST and
// WebSocket. B posts and A sees the dot, the bar and the post; A likes,
// comments and posts with a picture, and B hears each; B likes and comments
// A's post and A's open feed shows both as they happen.

#include "../integration/test_server_client.h"
#include "dev_server.h"
#include "pages/desktop/desktop_moments_panel.h"
#include "pages/desktop/moment_publish_dialog.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/moment_composer_state.h"
#include "state/moments_feed_state.h"
#include "state/social_badges_state.h"
#include "widgets/busy_button.h"
#include "widgets/moment_comment_dialog.h"
#include "widgets/moment_composer_form.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/moment_feed_view.h"
#include "widgets/picture_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QByteArray png(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

template <typename T>
T *topLevel(const char *name) {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *t = qobject_cast<T *>(w);
            t && t->objectName() == QLatin1String(name) && t->isVisible()) {
            return t;
        }
    }
    return nullptr;
}

void click(QWidget *viewport, const QRect &r) {
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, r.center());
}

}  // namespace

class TestMomentsTwoFriends : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;
    std::unique_ptr<ServerTestUser> b_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", data_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ImageCache::instance().setDiskFolderForTests(data_.path() + "/images");
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13600000021"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13600000022"));
        QVERIFY(b_->call("POST", "/friends/requests", QJsonObject{{"target_id", a_->id}}).ok());
        const QString rid =
            a_->call("GET", "/friends/requests").list().at(0).toObject().value("id").toString();
        QVERIFY(a_->call("POST", "/friends/requests/" + rid + "/accept").ok());
        bool saved = false;
        TokenStore::save(a_->token, a_->id).then([&] { saved = true; });
        QTRY_VERIFY(saved);
        QVERIFY(b_->connectWs() >= 0);
    }
    void cleanupTestCase() {
        bool down = false;
        WsClient::instance().disconnect().then([&] { down = true; });
        QTRY_VERIFY(down);
    }

    void postsLikesAndCommentsBothWays() {
        SocialBadgesState badges;
        badges.bindWs(WsClient::instance());
        bool up = false;
        WsClient::instance().connect().then([&] { up = true; });
        QTRY_VERIFY(up);
        QTRY_COMPARE(WsClient::instance().state(), WsState::connected);

        QWidget window;
        window.resize(420, 720);
        auto *panel = new DesktopMomentsPanel(&window);
        panel->setGeometry(0, 0, 300, 720);
        window.show();
        MomentsFeedState *feed = panel->state();
        MomentFeedView *view = panel->pane()->feed();
        QTRY_VERIFY(feed->loaded());
        QCOMPARE(panel->pane()->shownPage(), QStringLiteral("empty"));

        // B posts two pictures: A sees the rail's dot and the bar, then the post.
        const QString p1 =
            b_->upload("image", png(300, 200, Qt::red), "a.png").obj().value("url").toString();
        const QString p2 =
            b_->upload("image", png(200, 300, Qt::blue), "b.png").obj().value("url").toString();
        QVERIFY(!p1.isEmpty() && !p2.isEmpty());
        const ServerReply posted = b_->call(
            "POST", "/moments",
            QJsonObject{{"content", "B 的第一条 https://example.com/x"},
                        {"media", QJsonArray{QJsonObject{{"type", "image"}, {"url", p1}},
                                             QJsonObject{{"type", "image"}, {"url", p2}}}}});
        QVERIFY(posted.ok());
        const QString bPost = posted.obj().value("id").toString();
        QTRY_VERIFY(badges.hasNewMoments());
        QTRY_VERIFY(panel->pane()->newPostsBar()->isVisible());
        QTest::mouseClick(panel->pane()->newPostsBar(), Qt::LeftButton);
        QTRY_COMPARE(feed->indexOf(bPost), 0);
        QVERIFY(!panel->pane()->newPostsBar()->isVisible());
        QCOMPARE(panel->pane()->shownPage(), QStringLiteral("feed"));

        // A likes it with a click; B hears of it.
        click(view->viewport(), view->likeRect(0));
        QVERIFY(feed->items()[0].liked());
        const QJsonObject liked = b_->waitEvent("moment_liked");
        QCOMPARE(liked.value("moment_id").toString(), bPost);

        // A comments in the dialog; B hears of it and the card shows it.
        click(view->viewport(), view->commentRect(0));
        MomentCommentDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = topLevel<MomentCommentDialog>("momentCommentDialog")) != nullptr);
        dialog->field()->setText(QStringLiteral("拍得真好"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_VERIFY(dialog->field()->text().isEmpty());
        QVERIFY(dialog->sendButton()->isEnabled());  // ready for the next one
        QCOMPARE(b_->waitEvent("moment_commented").value("content").toString(),
                 QStringLiteral("拍得真好"));
        QCOMPARE(feed->items()[0].comments().size(), 1);
        QTRY_COMPARE(dialog->comments()->count(), 1);
        dialog->reject();

        // A picture opens the viewer; Right goes on to the post's second one.
        QTRY_VERIFY(view->pictureRect(0, 1).isValid());
        click(view->viewport(), view->pictureRect(0, 0));
        PictureViewer *viewer = nullptr;
        QTRY_VERIFY((viewer = topLevel<PictureViewer>("pictureViewer")) != nullptr);
        QCOMPARE(viewer->gallery().size(), 2);
        QTest::keyClick(viewer, Qt::Key_Right);
        QCOMPARE(viewer->index(), 1);
        QVERIFY(viewer->url().endsWith(p2.section('/', -1)));
        viewer->reject();

        // A posts with a picture through the dialog; B hears of the new moment.
        QTemporaryDir files;
        const QString picture = files.filePath("mine.png");
        QVERIFY(QImage::fromData(png(120, 90, Qt::green)).save(picture));
        panel->openPublishDialog();
        MomentPublishDialog *publish = nullptr;
        QTRY_VERIFY((publish = topLevel<MomentPublishDialog>("momentPublishDialog")) != nullptr);
        publish->form()->pickPicturesForTests = [picture] { return QStringList{picture}; };
        QTest::mouseClick(publish->form()->addPicturesButton(), Qt::LeftButton);
        QCOMPARE(publish->state()->images().size(), 1);
        publish->form()->textEdit()->setPlainText(QStringLiteral("A 的新动态"));
        QTest::mouseClick(publish->publishButton(), Qt::LeftButton);
        const QJsonObject announced = b_->waitEvent("new_moment", {}, 0, 10000);
        QCOMPARE(announced.value("user_id").toString(), a_->id);
        const QString aPost = announced.value("moment_id").toString();
        QTRY_COMPARE(feed->indexOf(aPost), 0);
        QTRY_VERIFY(topLevel<MomentPublishDialog>("momentPublishDialog") == nullptr);

        // B likes and comments A's post: A's open feed follows.
        QVERIFY(b_->call("POST", "/moments/" + aPost + "/like").ok());
        QTRY_COMPARE(feed->items()[feed->indexOf(aPost)].likeCount(), 1);
        QVERIFY(
            b_->call("POST", "/moments/" + aPost + "/comments", QJsonObject{{"content", "赞一个"}})
                .ok());
        QTRY_COMPARE(feed->items()[feed->indexOf(aPost)].comments().size(), 1);
        QCOMPARE(feed->items()[feed->indexOf(aPost)].comments().first().nickname(),
                 b_->user.value("nickname").toString());

        // A deletes the own post after confirming.
        const int row = feed->indexOf(aPost);
        click(view->viewport(), view->removeRect(row));
        QPushButton *yes = nullptr;
        QTRY_VERIFY((yes = topLevel<QPushButton>("confirmAccept")) != nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
        QTRY_COMPARE(feed->indexOf(aPost), -1);
        QVERIFY(view->removeRect(feed->indexOf(bPost)).isEmpty());  // not A's to delete
    }
};

QTEST_MAIN(TestMomentsTwoFriends)
#include "test_moments_two_friends.moc"

// The moments feed and the composer against the dev server: A is this client
// (its services and states), B a friend acting through plain REST calls.

#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "state/moment_composer_state.h"
#include "state/moments_feed_state.h"
#include "task_await.h"
#include "test_server_client.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QString writePng(const QString &dir, int n) {
    QImage img(64 + n, 48, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(n * 40 % 360, 160, 220));
    const QString path = dir + QStringLiteral("/p%1.png").arg(n);
    img.save(path, "PNG");
    return path;
}

QString writeFile(const QString &path, qint64 bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray(int(bytes), 'v'));
    }
    return path;
}

}  // namespace

class TestMomentsFeedState : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DevServer> server_;
    std::unique_ptr<ServerTestUser> a_;
    std::unique_ptr<ServerTestUser> b_;

    QString post(ServerTestUser &who, const QString &text) {
        const ServerReply r =
            who.call("POST", QStringLiteral("/moments"), QJsonObject{{"content", text}});
        return r.obj().value("id").toString();
    }
    // A's own moments as the server has them now.
    QJsonArray ownMoments() {
        return a_->call("GET", QStringLiteral("/moments/user/") + a_->id).list();
    }
    QJsonObject serverMoment(const QString &author, const QString &id) {
        for (const QJsonValue &v : a_->call("GET", QStringLiteral("/moments/user/") + author).list()) {
            if (v.toObject().value("id").toString() == id) {
                return v.toObject();
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        server_ = std::make_unique<DevServer>();
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
        a_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000011"));
        b_ = std::make_unique<ServerTestUser>(*server_, QStringLiteral("13800000012"));
        QVERIFY(b_->call("POST", "/friends/requests", QJsonObject{{"target_id", a_->id}}).ok());
        const QJsonArray requests = a_->call("GET", QStringLiteral("/friends/requests")).list();
        QVERIFY(!requests.isEmpty());
        const QString rid = requests.first().toObject().value("id").toVariant().toString();
        QVERIFY(a_->call("POST", QStringLiteral("/friends/requests/") + rid + "/accept").ok());
        AppConfig::instance().setServerUrl(server_->baseUrl());
        ApiClient::instance().resetForTests();
        tovi_test::await(TokenStore::save(a_->token, a_->id));
    }

    void cleanupTestCase() { AppPaths::resetForTests(); }

    // 25 posts: a full first page that promises more, then the last five; two
    // quick calls at the end ask for one page.
    void pagesNewestFirst() {
        for (int i = 0; i < 25; ++i) {
            QVERIFY(!post(*b_, QStringLiteral("第 %1 条").arg(i)).isEmpty());
        }
        MomentsFeedState feed;
        QSignalSpy appended(&feed, &MomentsFeedState::appended);
        tovi_test::await(feed.load());
        QCOMPARE(feed.items().size(), 20);
        QVERIFY(feed.hasMore());
        QCOMPARE(feed.items().first().content(), QStringLiteral("第 24 条"));

        QCoro::Task<> first = feed.loadMore();
        QVERIFY(feed.loadingMore());
        tovi_test::await(feed.loadMore());  // returns at once: one page is on its way
        tovi_test::await(std::move(first));
        QCOMPARE(feed.page(), 2);
        QCOMPARE(feed.items().size(), 25);
        QCOMPARE(feed.items().last().content(), QStringLiteral("第 0 条"));
        QVERIFY(!feed.hasMore());
        QCOMPARE(appended.size(), 1);
        tovi_test::await(feed.loadMore());
        QCOMPARE(feed.page(), 2);
    }

    // Like, unlike, like in quick succession ends liked on the screen and on
    // the server, whatever order the answers come in.
    void quickLikesEndAsLastAsked() {
        const QString id = post(*b_, QStringLiteral("点赞测试"));
        MomentsFeedState feed;
        tovi_test::await(feed.load());
        const int row = feed.indexOf(id);
        QVERIFY(row >= 0);
        QSignalSpy changed(&feed, &MomentsFeedState::itemChanged);
        feed.toggleLike(id);
        QVERIFY(feed.items()[row].liked());
        QCOMPARE(feed.items()[row].likeCount(), 1);
        feed.toggleLike(id);
        feed.toggleLike(id);
        QVERIFY(feed.items()[row].liked());
        QCOMPARE(feed.items()[row].likeCount(), 1);
        QTRY_VERIFY(serverMoment(b_->id, id).value("liked").toBool());
        QTest::qWait(200);
        QVERIFY(serverMoment(b_->id, id).value("liked").toBool());
        QCOMPARE(serverMoment(b_->id, id).value("like_count").toInt(), 1);
        feed.toggleLike(id);
        QTRY_VERIFY(!serverMoment(b_->id, id).value("liked").toBool());
        QVERIFY(!feed.items()[feed.indexOf(id)].liked());
        QCOMPARE(feed.items()[feed.indexOf(id)].likeCount(), 0);
    }

    // A like the server refuses (the post is gone) shows at once, then both the
    // heart and the count come back.
    void refusedLikeIsRestored() {
        const QString id = post(*b_, QStringLiteral("马上删除"));
        MomentsFeedState feed;
        tovi_test::await(feed.load());
        QVERIFY(b_->call("DELETE", QStringLiteral("/moments/") + id).ok());
        feed.toggleLike(id);
        QVERIFY(feed.items()[feed.indexOf(id)].liked());
        QCOMPARE(feed.items()[feed.indexOf(id)].likeCount(), 1);
        QTRY_VERIFY(!feed.items()[feed.indexOf(id)].liked());
        QCOMPARE(feed.items()[feed.indexOf(id)].likeCount(), 0);
    }

    void commentsAndTheirFailures() {
        const QString id = post(*b_, QStringLiteral("评论测试"));
        MomentsFeedState feed;
        tovi_test::await(feed.load());
        QSignalSpy failed(&feed, &MomentsFeedState::failed);
        QVERIFY(tovi_test::await(feed.comment(id, QStringLiteral("  好看  "))));
        const QList<CommentRecord> comments = feed.items()[feed.indexOf(id)].comments();
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().content(), QStringLiteral("好看"));
        QVERIFY(comments.first().canDelete());
        // Blank text is not sent.
        QVERIFY(!tovi_test::await(feed.comment(id, QStringLiteral("   "))));
        QCOMPARE(failed.size(), 0);

        QVERIFY(tovi_test::await(feed.deleteComment(id, comments.first().id())));
        QVERIFY(feed.items()[feed.indexOf(id)].comments().isEmpty());

        QVERIFY(b_->call("DELETE", QStringLiteral("/moments/") + id).ok());
        QVERIFY(!tovi_test::await(feed.comment(id, QStringLiteral("还在吗"))));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("评论失败: ")));
    }

    void deletesOwnPost() {
        const QString mine = post(*a_, QStringLiteral("我的动态"));
        const QString theirs = post(*b_, QStringLiteral("好友的动态"));
        MomentsFeedState feed;
        tovi_test::await(feed.load());
        QVERIFY(MomentsFeedState::isOwn(feed.items()[feed.indexOf(mine)]));
        QVERIFY(!MomentsFeedState::isOwn(feed.items()[feed.indexOf(theirs)]));
        QSignalSpy removed(&feed, &MomentsFeedState::itemRemoved);
        QSignalSpy failed(&feed, &MomentsFeedState::failed);
        QVERIFY(tovi_test::await(feed.deleteMoment(mine)));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(feed.indexOf(mine), -1);
        QVERIFY(serverMoment(a_->id, mine).isEmpty());
        // Someone else's post stays, with the server's reason.
        QVERIFY(!tovi_test::await(feed.deleteMoment(theirs)));
        QVERIFY(feed.indexOf(theirs) >= 0);
        QCOMPARE(failed.size(), 1);
    }

    // The composer's rules on what goes together.
    void composerAttachments() {
        QTemporaryDir files;
        MomentComposerState c;
        QStringList seven;
        for (int i = 0; i < 7; ++i) {
            seven << writePng(files.path(), i);
        }
        QCOMPARE(c.addImages(seven), QString());
        QStringList five;
        for (int i = 7; i < 12; ++i) {
            five << writePng(files.path(), i);
        }
        QVERIFY(!c.addImages(five).isEmpty());
        QCOMPARE(c.images().size(), 9);
        const QString video = writeFile(files.path() + "/clip.mp4", 1000);
        QCOMPARE(c.setVideo(video), QStringLiteral("视频与图片不能同时发布"));
        for (int i = 8; i >= 0; --i) {
            c.removeImage(i);
        }
        QCOMPARE(c.setVideo(video), QString());
        QCOMPARE(c.addImages({seven.first()}), QStringLiteral("视频与图片不能同时发布"));
        QCOMPARE(c.addImage(QImage(8, 8, QImage::Format_RGB32)),
                 QStringLiteral("视频与图片不能同时发布"));
        c.clearVideo();
        // A file that is no picture is refused, one that is goes in.
        const QString text = writeFile(files.path() + "/notes.txt", 10);
        QVERIFY(!c.addFiles({text}).isEmpty());
        QCOMPARE(c.addImage(QImage(8, 8, QImage::Format_RGB32)), QString());
        QCOMPARE(c.images().size(), 1);
        QSignalSpy failed(&c, &MomentComposerState::failed);
        c.removeImage(0);
        QVERIFY(!tovi_test::await(c.publish()).has_value());
        QCOMPARE(failed.first().first().toString(), QStringLiteral("请输入内容或选择图片/视频"));
    }

    void publishesThreePictures() {
        QTemporaryDir files;
        MomentComposerState c;
        c.setText(QStringLiteral("  三张图  "));
        c.setVisibility(1);
        QVERIFY(c.addImages({writePng(files.path(), 1), writePng(files.path(), 2),
                             writePng(files.path(), 3)})
                    .isEmpty());
        QSignalSpy progress(&c, &MomentComposerState::progressChanged);
        QSignalSpy published(&c, &MomentComposerState::published);
        const std::optional<MomentRecord> m = tovi_test::await(c.publish());
        QVERIFY(m.has_value());
        QCOMPARE(m->content(), QStringLiteral("三张图"));
        QCOMPARE(m->media().size(), 3);
        QVERIFY(m->friendsOnly());
        QCOMPARE(published.size(), 1);
        double last = -1;
        for (const QList<QVariant> &p : progress) {
            QVERIFY(p.first().toDouble() >= last || p.first().toDouble() == 0);
            last = p.first().toDouble();
        }
        QCOMPARE(last, 1.0);
        QVERIFY(c.images().isEmpty() && c.text().isEmpty() && !c.posting());
        QVERIFY(!serverMoment(a_->id, m->id()).isEmpty());
    }

    void publishesVideo() {
        QTemporaryDir files;
        MomentComposerState c;
        QCOMPARE(c.setVideo(writeFile(files.path() + "/clip.mp4", 300 * 1024)), QString());
        const std::optional<MomentRecord> m = tovi_test::await(c.publish());
        QVERIFY(m.has_value());
        QCOMPARE(m->media().size(), 1);
        QCOMPARE(m->media().first().type, QStringLiteral("video"));
    }

    // Cancelled while the video uploads: nothing is posted, the choice stays.
    void cancelledUploadPostsNothing() {
        QTemporaryDir files;
        const int before = int(ownMoments().size());
        MomentComposerState c;
        c.setText(QStringLiteral("不发了"));
        const QString video = writeFile(files.path() + "/big.mp4", 40LL << 20);
        QCOMPARE(c.setVideo(video), QString());
        QSignalSpy cancelled(&c, &MomentComposerState::cancelled);
        QSignalSpy failed(&c, &MomentComposerState::failed);
        connect(&c, &MomentComposerState::progressChanged, &c, [&c](double p) {
            if (p > 0 && p < 1) {
                c.cancel();
            }
        });
        QVERIFY(c.canCancel() == false);
        const std::optional<MomentRecord> m = tovi_test::await(c.publish());
        QVERIFY(!m.has_value());
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(c.video(), video);
        QVERIFY(!c.posting());
        QCOMPARE(int(ownMoments().size()), before);
    }
};

QTEST_GUILESS_MAIN(TestMomentsFeedState)
#include "test_moments_feed_state.moc"

// The chat screen's parts offscreen: the header and slots of the chat area,
// the picture viewer, voice and file bubbles, far-off media and screen readers.

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "scripted_http_server.h"
#include "services/app_config.h"
#include "services/download_service.h"
#include "services/image_cache.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"
#include "utils/avatar_color.h"
#include "utils/safe_file_name.h"
#include "widgets/notice.h"
#include "widgets/picture_viewer.h"
#include "widgets/timeline_view.h"
#include "widgets/voice_player.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

Message text(const QString &id, qint64 at, const QString &from = QStringLiteral("u2")) {
    Message m;
    m.id = id;
    m.fromUser = from;
    m.content = QStringLiteral("消息 ") + id;
    m.createdAt = at;
    return m;
}

BubbleInput in(const Message &m) {
    return BubbleInput{m, false, false, "张三", {}, false};
}

}  // namespace

class TestTimelineParts : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server_;
    QTemporaryDir dir_;
    QByteArray fileBody_ = QByteArray(200000, 'f');

private Q_SLOTS:
    void initTestCase() {
        server_ =
            std::make_unique<ScriptedHttpServer>([this](const ScriptedHttpServer::Request &r) {
                ScriptedHttpServer::Reply rep;
                if (r.path().startsWith("/uploads/pics/")) {
                    rep.contentType = "image/png";
                    rep.body = pngBytes(800, 600);
                } else if (r.path() == "/uploads/files/report.pdf") {
                    rep.contentType = "application/octet-stream";
                    rep.body = fileBody_;
                } else {
                    rep.status = 404;
                    rep.body = "{}";
                }
                return rep;
            });
        QVERIFY(server_->listen());
        AppConfig::instance().setServerUrl(QUrl(server_->baseUrl()));
        ImageCache::instance().setDiskFolderForTests(dir_.path() + "/images");
        DownloadService::setFolderForTests(dir_.path() + "/downloads");
    }

    void headerAndSlots_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("tip");
        QTest::newRow("one to one") << false << "聊天设置";
        QTest::newRow("group") << true << "群设置";
    }
    void headerAndSlots() {
        QFETCH(bool, group);
        QFETCH(QString, tip);
        ConversationItem item;
        item.id = group ? "group:g1" : "p2p:u2";
        item.kind = group ? "group" : "p2p";
        if (group) {
            item.groupId = "g1";
        } else {
            item.peerId = "u2";
        }
        item.name = QStringLiteral("小组");
        DesktopChatArea area(item);
        DesktopChatAreaView view(&area);
        view.resize(700, 600);
        view.show();
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("小组"));
        QCOMPARE(view.avatarLetter(), QStringLiteral("小"));
        QCOMPARE(view.avatarFill(), avatarColorFor(group ? "g1" : "u2"));
        QCOMPARE(view.settingsButton()->toolTip(), tip);
        QCOMPARE(view.closeButton()->toolTip(), QStringLiteral("关闭"));
        QVERIFY(view.subtitleLabel()->isHidden());  // no count, no presence yet
        QVERIFY(view.composerSlot() != nullptr);
        QVERIFY(view.sidePanelSlot()->isHidden());
        QTest::mouseClick(view.settingsButton(), Qt::LeftButton);
        QVERIFY(area.settingsOpen());
        QVERIFY(view.sidePanelSlot()->isVisible());
        QCOMPARE(view.sidePanelSlot()->width(), group ? 280 : 260);
        QSignalSpy closing(&area, &DesktopChatArea::closeRequested);
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        // Typing shows under the timeline in one-to-one chats only.
        area.onWs("typing", QJsonObject{{"from", "u2"}});
        QCOMPARE(view.typingLabel()->isVisible(), !group);
        if (!group) {
            QCOMPARE(view.typingLabel()->text(), QStringLiteral("小组正在输入..."));
            area.onWs("presence", QJsonObject{{"user_id", "u2"}, {"online", true}});
            QCOMPARE(view.subtitleLabel()->text(), QStringLiteral("在线"));
        }
    }

    void quoteScrollsTheTimelineToTheMessage() {
        ConversationItem item;
        item.id = "p2p:u2";
        item.peerId = "u2";
        item.name = QStringLiteral("张三");
        DesktopChatArea area(item);
        DesktopChatAreaView view(&area);
        view.resize(700, 600);
        view.show();
        for (int i = 79; i >= 0; --i) {
            area.insertPending(text(QStringLiteral("s%1").arg(i), 1700000000000 - i * 1000));
        }
        TimelineView *tl = view.timeline();
        QCOMPARE(tl->count(), 80);
        QCOMPARE(tl->distanceFromBottom(), 0);
        QVERIFY(!tl->isOnScreen("s70"));
        bool done = false;
        area.scrollToMsg("s70").then([&] { done = true; });
        QTRY_VERIFY(done);
        QTRY_VERIFY(!tl->animating() && tl->isOnScreen("s70"));
        // Scrolled up: the button brings the newest back and clears the badge.
        QVERIFY(tl->jumpButtonVisible());
        QVERIFY(!area.atBottom());
        area.onWs("new_message", QJsonObject{{"id", "fresh"},
                                             {"from_user", "u2"},
                                             {"chat_type", 1},
                                             {"created_at", 1700000009000.0}});
        QCOMPARE(tl->badgeText(), QStringLiteral("1"));
        QTest::mouseClick(tl->jumpButton(), Qt::LeftButton);
        QTRY_VERIFY(!tl->animating() && tl->distanceFromBottom() == 0);
        QVERIFY(area.atBottom());
        QCOMPARE(tl->badgeText(), QString());
    }

    void pictureViewerFitsZoomsPansCopiesSavesCloses() {
        const QString url = server_->baseUrl() + "/uploads/pics/big.png";
        QWidget host;
        host.resize(1000, 800);
        host.show();
        PictureViewer *v = PictureViewer::showFor(&host, url);
        QPointer<PictureViewer> alive(v);
        QTRY_VERIFY(!v->image().isNull());
        const QRectF fitted = v->pictureRect();
        QVERIFY(QRectF(v->rect()).contains(fitted));  // fitted to the window
        v->zoomBy(2.0, fitted.center());
        QVERIFY(qAbs(v->pictureRect().width() - 2 * fitted.width()) < 1);
        v->zoomBy(1000, fitted.center());
        QCOMPARE(v->zoom(), PictureViewer::kMaxZoom);
        // Dragging moves the picture and does not close it.
        const QPoint from = v->rect().center();
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, from + QPoint(60, 30),
                         v->mapToGlobal(from + QPoint(60, 30)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(v, &move);
        QTest::mouseRelease(v, Qt::LeftButton, {}, from + QPoint(60, 30));
        QCOMPARE(v->pan().toPoint(), QPoint(60, 30));
        QVERIFY(alive);
        v->copyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), v->image().size());
        const QString path = dir_.path() + "/saved.png";
        QVERIFY(v->saveTo(path));
        QVERIFY(QImage(path).size() == v->image().size());
        auto *close = v->findChild<QToolButton *>("viewerClose");
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("关闭"));
        QVERIFY(v->findChild<QToolButton *>("viewerCopy")->toolTip() == "复制图片到剪贴板");
        QVERIFY(v->findChild<QToolButton *>("viewerSave")->toolTip() == "保存图片到本地");
        // A click on the picture closes the viewer.
        QTest::mouseClick(v, Qt::LeftButton, {}, v->pictureRect().center().toPoint());
        QTRY_VERIFY(!alive);
    }

    void safeFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "报告.pdf"
                               << "报告.pdf";
        QTest::newRow("traversal") << "../../etc/passwd"
                                   << "_.._etc_passwd";
        QTest::newRow("windows path") << "C:\\x\\a.txt"
                                      << "C__x_a.txt";
        QTest::newRow("dot only") << ".."
                                  << "文件";
        QTest::newRow("hidden") << ".bashrc"
                                << "bashrc";
        QTest::newRow("control") << QString("a\nb") << "a_b";
        QTest::newRow("empty") << ""
                               << "文件";
    }
    void safeFileNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(SafeFileName::sanitize(name, QStringLiteral("文件")), safe);
    }

    void fileBubbleDownloadsThenOffersOpening() {
        Message f;
        f.id = "f1";
        f.kind = "file";
        f.fromUser = "u2";
        f.content = QStringLiteral("../report.pdf");
        f.mediaUrl = "/uploads/files/report.pdf";
        f.createdAt = 1700000000000;
        TimelineView view;
        view.resize(640, 600);
        view.show();
        view.setItems({in(f)});
        MessageLayout *l = view.layoutOf("f1");
        QCOMPARE(l->fileState(), MessageLayout::FileState::Idle);
        const QPoint at = view.rectOf("f1").topLeft() + l->contentRect().center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(l->fileState(), MessageLayout::FileState::Done);
        QCOMPARE(QFileInfo(l->filePath()).fileName(), QStringLiteral("_report.pdf"));
        QCOMPARE(QFileInfo(l->filePath()).absolutePath(),
                 QDir(dir_.path() + "/downloads").absolutePath());
        QFile got(l->filePath());
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), fileBody_);
        // A second download never overwrites the first.
        QCOMPARE(QFileInfo(DownloadService::freePath(dir_.path() + "/downloads", "_report.pdf"))
                     .fileName(),
                 QStringLiteral("_report (2).pdf"));
        const QPoint open = view.rectOf("f1").topLeft() +
                            QPoint(l->contentRect().left() + 14, l->contentRect().bottom() - 12);
        QCOMPARE(l->hitTest(open - view.rectOf("f1").topLeft()).kind, BubbleHit::FileOpen);

        Message missing = f;
        missing.id = "f2";
        missing.mediaUrl = "/uploads/files/none.pdf";
        view.setItems({in(missing), in(f)});
        QSignalSpy failed(&view, &TimelineView::fileDownloadFailed);
        MessageLayout *m = view.layoutOf("f2");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.rectOf("f2").topLeft() + m->contentRect().center());
        QTRY_COMPARE(m->fileState(), MessageLayout::FileState::Failed);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(0).toString().startsWith("下载失败"));
    }

    void voiceBubbleHasItsOwnPlayer() {
        Message v;
        v.id = "v1";
        v.kind = "voice";
        v.fromUser = "u2";
        v.mediaUrl = "/uploads/v/a.m4a";
        v.meta = QJsonObject{{"duration", 4}};
        v.createdAt = 1700000000000;
        TimelineView view;
        view.resize(640, 600);
        view.show();
        view.setItems({in(v)});
        QVERIFY(!view.voicePlayerOf("v1"));
        MessageLayout *l = view.layoutOf("v1");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.rectOf("v1").topLeft() + l->contentRect().center());
        VoicePlayer *p = view.voicePlayerOf("v1");
        QVERIFY(p);
        QCOMPARE(p->source(), QUrl(server_->baseUrl() + "/uploads/v/a.m4a"));
        // Nothing is stored there: the clip cannot play, and says so.
        QTRY_VERIFY_WITH_TIMEOUT(Notice::current(&view), 15000);
        QCOMPARE(Notice::current(&view)->text(), QStringLiteral("语音无法播放"));
        QVERIFY(!p->playing());
        // The clip is gone from the list: so is its player.
        QPointer<VoicePlayer> player(p);
        view.setItems({});
        QTRY_VERIFY(!player);
    }

    // Under the app's style every scroll bar is thin and has no arrow buttons,
    // the timeline's own included.
    void thinScrollBarsWithoutArrows_data() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<bool>("timeline");
        QTest::newRow("vertical") << Qt::Vertical << false;
        QTest::newRow("horizontal") << Qt::Horizontal << false;
        QTest::newRow("timeline") << Qt::Vertical << true;
    }
    void thinScrollBarsWithoutArrows() {
        QFETCH(Qt::Orientation, orientation);
        QFETCH(bool, timeline);
        qApp->setStyleSheet(AppStyle::styleSheet());
        auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QWidget host;
        host.resize(400, 300);
        TimelineView *view = nullptr;
        QScrollBar *bar = nullptr;
        if (timeline) {
            view = new TimelineView(&host);
            view->resize(400, 300);
            QList<BubbleInput> items;
            for (int i = 0; i < 40; ++i) {
                items << in(text(QStringLiteral("s%1").arg(i), 1700000000000 - i * 1000));
            }
            view->setItems(items);
            bar = view->verticalScrollBar();
        } else {
            bar = new QScrollBar(orientation, &host);
            bar->setRange(0, 100);
            bar->resize(orientation == Qt::Vertical ? QSize(20, 200) : QSize(200, 20));
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(bar->isVisible());
        const int thickness = orientation == Qt::Vertical ? bar->width() : bar->height();
        if (timeline) {
            QCOMPARE(thickness, AppTheme::scrollBar.width);
            QCOMPARE(view->viewport()->width(), 400 - AppTheme::scrollBar.width);
        }
        const QSize hint = bar->sizeHint();
        QCOMPARE(orientation == Qt::Vertical ? hint.width() : hint.height(),
                 AppTheme::scrollBar.width);
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        opt.subControls = QStyle::SC_All;
        for (QStyle::SubControl sc : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
            const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, bar);
            QVERIFY2(r.isEmpty(),
                     qPrintable(QStringLiteral("arrow %1 x %2").arg(r.width()).arg(r.height())));
        }
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                          QStyle::SC_ScrollBarGroove, bar);
        QCOMPARE(orientation == Qt::Vertical ? groove.height() : groove.width(),
                 orientation == Qt::Vertical ? bar->height() : bar->width());
    }

    void keyboardReachesEveryAction() {
        Message pic = text("k_pic", 1700000003000);
        pic.kind = "image";
        pic.mediaUrl = "/uploads/pics/k.png";
        Message failed = text("tmp_k", 1700000002000, "u_me");
        failed.status = Message::Failed;
        failed.clientMsgId = "k";
        Message plain = text("k_plain", 1700000001000);
        TimelineView view;
        view.resize(640, 600);
        view.show();
        BubbleInput mine{failed, false, true, "我", {}, false};
        view.setItems({in(pic), mine, in(plain)});
        view.setFocus();
        QCOMPARE(view.focusedIndex(), -1);
        QSignalSpy images(&view, &TimelineView::imageClicked);
        QSignalSpy retry(&view, &TimelineView::retryRequested);
        QSignalSpy menu(&view, &TimelineView::contextMenuRequested);
        QTest::keyClick(&view, Qt::Key_Up);  // the newest first
        QCOMPARE(view.focusedIndex(), 0);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(images.count(), 1);
        QTest::keyClick(&view, Qt::Key_Up);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(retry.count(), 1);
        QCOMPARE(retry.at(0).at(0).toString(), QStringLiteral("k"));
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.focusedIndex(), 2);
        QTest::keyClick(&view, Qt::Key_Up);  // stays on the oldest
        QCOMPARE(view.focusedIndex(), 2);
        QTest::keyClick(&view, Qt::Key_Menu);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("k_plain"));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("消息 k_plain"));
    }

    void farPicturesAreReleasedAndScreenReadersSeeRows() {
        QList<BubbleInput> items;
        for (int i = 0; i < 120; ++i) {
            Message m = text(QStringLiteral("t%1").arg(i), 1700000000000 - i * 1000);
            if (i == 0) {
                m.kind = "image";
                m.mediaUrl = "/uploads/pics/near.png";
            }
            items << in(m);
        }
        TimelineView view;
        view.resize(640, 500);
        view.show();
        view.setItems(items);
        view.viewport()->repaint();
        MessageLayout *pic = view.layoutOf("t0");
        QTRY_COMPARE(pic->imageState(), MessageLayout::MediaState::Ready);
        view.verticalScrollBar()->setValue(0);  // far above: more than two screens away
        view.viewport()->repaint();
        QCOMPARE(pic->imageState(), MessageLayout::MediaState::Idle);
        QVERIFY(pic->image().isNull());

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("聊天记录"));
        QVERIFY(iface->childCount() >= 120);
        QAccessibleInterface *last = iface->child(iface->childCount() - 1);
        QVERIFY(last);
        QCOMPARE(last->role(), QAccessible::ListItem);
        QVERIFY(last->text(QAccessible::Name).contains(QStringLiteral("[图片]")));  // the newest
    }
};

QTEST_MAIN(TestTimelineParts)
#include "test_timeline_parts.moc"

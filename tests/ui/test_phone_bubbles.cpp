// The phone chat's bubbles in the painted timeline: what differs from the
// desktop ones, offscreen at a phone's width.

#include "scripted_http_server.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/token_store.h"
#include "utils/time_display.h"
#include "widgets/bubble_style.h"
#include "widgets/message_layout.h"
#include "widgets/timeline_view.h"

#include <QBuffer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 1400;
constexpr qint64 kT0 = 1700000000000;
const QString kMe = QStringLiteral("u_me");
const QString kPeer = QStringLiteral("u_peer");

Message msg(const QString &id, const QString &kind, const QString &content, bool mine,
            qint64 at = kT0) {
    Message m;
    m.id = id;
    m.kind = kind;
    m.content = content;
    m.fromUser = mine ? kMe : kPeer;
    m.createdAt = at;
    return m;
}

BubbleInput input(const Message &m, bool group = false, const QString &name = "张三") {
    const bool mine = m.fromUser == kMe;
    return BubbleInput{m, group, mine, mine ? QStringLiteral("我") : name, QString(), false};
}

QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x4A, 0x90, 0xE2));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

QJsonObject size(int w, int h) {
    return QJsonObject{{"width", w}, {"height", h}};
}

// Pictures for review: into TOVI_SHOT_DIR when set, else the temp folder.
void shot(QWidget *w, const QString &name) {
    QString dir = qEnvironmentVariable("TOVI_SHOT_DIR");
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

class TestPhoneBubbles : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server_;
    QTemporaryDir cacheDir_;
    std::unique_ptr<TimelineView> view_;

    TimelineView *show(const QList<BubbleInput> &items, bool selecting = false) {
        view_ = std::make_unique<TimelineView>();
        view_->setPhone(true);
        view_->resize(kWidth, kHeight);
        view_->show();
        view_->setSelecting(selecting);
        view_->setItems(items);
        QCoreApplication::processEvents();
        view_->viewport()->repaint();
        return view_.get();
    }
    QPoint at(const QString &id, const QRect &part) const {
        return view_->rectOf(id).topLeft() + part.center();
    }

private Q_SLOTS:
    void initTestCase() {
        server_ = std::make_unique<ScriptedHttpServer>([](const ScriptedHttpServer::Request &r) {
            if (r.path() == "/uploads/pics/wide.png") {
                ScriptedHttpServer::Reply rep;
                rep.contentType = "image/png";
                rep.body = pngBytes(1000, 500);
                return rep;
            }
            return ScriptedHttpServer::Reply::json(404, "{}");
        });
        QVERIFY(server_->listen());
        qputenv("TOVI_DATA_HOME", cacheDir_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        AppConfig::instance().setServerUrl(QUrl(server_->baseUrl()));
        ImageCache::instance().setDiskFolderForTests(cacheDir_.path());
    }
    void cleanup() { view_.reset(); }

    // The size each kind takes on the phone.
    void contentSizes_data() {
        QTest::addColumn<Message>("m");
        QTest::addColumn<QSize>("box");
        Message m = msg("v0", "voice", "", false);
        m.mediaUrl = QStringLiteral("/uploads/a.m4a");
        m.meta = QJsonObject{{"duration", 0}};
        QTest::newRow("voice, 0 s: narrowest") << m << QSize(80, BubbleStyle::kVoiceHeight);
        m.meta = QJsonObject{{"duration", 10}};
        QTest::newRow("voice, 10 s") << m << QSize(120, BubbleStyle::kVoiceHeight);
        m.meta = QJsonObject{{"duration", 59}};
        QTest::newRow("voice, 59 s: widest") << m << QSize(220, BubbleStyle::kVoiceHeight);

        Message pic = msg("p", "image", "", true);
        QTest::newRow("picture without address: broken box") << pic << QSize(200, 200);
        pic.mediaUrl = QStringLiteral("/uploads/pics/wide.png");
        QTest::newRow("picture, size unknown") << pic << QSize(200, 200);
        pic.meta = size(1000, 500);
        QTest::newRow("wide picture fits the width") << pic << QSize(220, 110);
        pic.meta = size(500, 1000);
        QTest::newRow("tall picture fits the height") << pic << QSize(140, 280);
        pic.meta = size(100, 80);
        QTest::newRow("small picture stays small") << pic << QSize(100, 80);

        Message video = msg("vid", "video", "", false);
        video.mediaUrl = QStringLiteral("/uploads/clip.mp4");
        QTest::newRow("video box") << video << QSize(200, 150);
    }
    void contentSizes() {
        QFETCH(Message, m);
        QFETCH(QSize, box);
        TimelineView *v = show({input(m)});
        QCOMPARE(v->layoutOf(m.id)->contentRect().size(), box);
        QVERIFY(v->layoutOf(m.id)->timeText().isEmpty());
    }

    // While a clip plays its label counts the seconds played; stopping
    // puts it back to the length alone.
    void voiceLabelFollowsPlayback() {
        Message m = msg("v", "voice", "", false);
        m.mediaUrl = QStringLiteral("/uploads/a.m4a");
        m.meta = QJsonObject{{"duration", 4}};
        TimelineView *v = show({input(m)});
        MessageLayout *l = v->layoutOf("v");
        QCOMPARE(l->shownVoiceLabel(), QStringLiteral("4\""));
        l->setVoicePlaying(true);
        l->setVoicePosition(2500);
        QCOMPARE(l->shownVoiceLabel(), QStringLiteral("2\" / 4\""));
        QVERIFY(l->accessibleText().contains(QStringLiteral("2\" / 4\"")));
        l->setVoicePlaying(false);
        QCOMPARE(l->shownVoiceLabel(), QStringLiteral("4\""));
        l->setVoicePlaying(true);
        QCOMPARE(l->shownVoiceLabel(), QStringLiteral("0\" / 4\""));
    }

    // Loading, shown and broken pictures keep their row's height.
    void pictureStates() {
        Message wide = msg("p1", "image", "", false);
        wide.mediaUrl = QStringLiteral("/uploads/pics/wide.png");
        wide.meta = size(1000, 500);
        Message gone = msg("p2", "image", "", false, kT0 + 1000);
        gone.mediaUrl = QStringLiteral("/uploads/pics/missing.png");
        Message none = msg("p3", "image", "", false, kT0 + 2000);
        TimelineView *v = show({input(none), input(gone), input(wide)});
        const int h1 = v->rectOf("p1").height();
        const int h2 = v->rectOf("p2").height();
        QTRY_COMPARE(v->layoutOf("p1")->imageState(), MessageLayout::MediaState::Ready);
        QTRY_COMPARE(v->layoutOf("p2")->imageState(), MessageLayout::MediaState::Failed);
        QCOMPARE(v->layoutOf("p3")->imageState(), MessageLayout::MediaState::Failed);
        QCOMPARE(v->rectOf("p1").height(), h1);
        QCOMPARE(v->rectOf("p2").height(), h2);
        // Even a broken picture opens nothing else than the viewer's own mark.
        QSignalSpy opened(v, &TimelineView::imageClicked);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          at("p1", v->layoutOf("p1")->contentRect()));
        QCOMPARE(opened.count(), 1);
        QVERIFY(opened.at(0).at(0).toString().endsWith("/uploads/pics/wide.png"));
    }

    // A video opens the viewer with its own address; the text is no longer selectable.
    void videoOpensTheViewer() {
        Message video = msg("vid", "video", "", false);
        video.mediaUrl = QStringLiteral("/uploads/clip.mp4");
        TimelineView *v = show({input(video)});
        QSignalSpy opened(v, &TimelineView::imageClicked);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          at("vid", v->layoutOf("vid")->contentRect()));
        QCOMPARE(opened.count(), 1);
        QVERIFY(opened.at(0).at(0).toString().endsWith("/uploads/clip.mp4"));
        QCOMPARE(v->layoutOf("vid")->accessibleText().contains("[视频]"), true);
    }

    // The line under my messages: spinner, retry, read counts that cannot be tapped.
    void statusLine() {
        Message sending = msg("tmp_a", "text", "发送中", true, kT0 + 3000);
        sending.status = Message::Sending;
        sending.clientMsgId = QStringLiteral("a");
        Message failed = msg("tmp_b", "text", "失败了", true, kT0 + 2000);
        failed.status = Message::Failed;
        failed.clientMsgId = QStringLiteral("b");
        Message read = msg("m_r", "text", "三人读了", true, kT0 + 1000);
        read.readCount = 3;
        Message nobody = msg("m_n", "text", "没人读", true, kT0);
        TimelineView *v = show(
            {input(sending, true), input(failed, true), input(read, true), input(nobody, true)});
        for (const QString id : {"tmp_a", "tmp_b"}) {
            const MessageLayout *l = v->layoutOf(id);
            QVERIFY2(l->statusRect().top() > l->contentRect().bottom(), qPrintable(id));
            QVERIFY(l->timeText().isEmpty());
        }
        QVERIFY(v->layoutOf("tmp_b")->accessibleText().contains("点击重试"));
        QCOMPARE(v->layoutOf("m_r")->readText(), QStringLiteral("3 人已读"));
        QVERIFY(v->layoutOf("m_n")->readText().isEmpty());
        QVERIFY(v->layoutOf("m_n")->readRect().isNull());

        QSignalSpy retry(v, &TimelineView::retryRequested);
        QSignalSpy readers(v, &TimelineView::readersRequested);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          at("tmp_b", v->layoutOf("tmp_b")->statusRect()));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          at("m_r", v->layoutOf("m_r")->readRect()));
        QCOMPARE(retry.count(), 1);
        QCOMPARE(retry.at(0).at(0).toString(), QStringLiteral("b"));
        QCOMPARE(readers.count(), 0);
    }

    void recalled_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("mine") << true << ""
                              << "你撤回了一条消息";
        QTest::newRow("named sender") << false << "李四"
                                      << "李四撤回了一条消息";
        QTest::newRow("sender without a name") << false << ""
                                               << "对方撤回了一条消息";
    }
    void recalled() {
        QFETCH(bool, mine);
        QFETCH(QString, name);
        QFETCH(QString, text);
        Message m = msg("r", "text", "秘密", mine);
        m.recalled = true;
        TimelineView *v = show({input(m, false, name)});
        QCOMPARE(v->layoutOf("r")->accessibleText(), text);
    }

    // A divider above the oldest message and wherever two are more than five
    // minutes apart.
    void timeDividers_data() {
        QTest::addColumn<QList<qint64>>("gaps");  // from each message to the next newer one
        QTest::addColumn<int>("dividers");
        QTest::newRow("one message") << QList<qint64>{} << 1;
        QTest::newRow("exactly five minutes: one divider") << QList<qint64>{300000} << 1;
        QTest::newRow("five minutes and 1 ms: two") << QList<qint64>{300001} << 2;
        QTest::newRow("chat, pause, chat") << QList<qint64>{1000, 600000, 2000} << 2;
    }
    void timeDividers() {
        QFETCH(QList<qint64>, gaps);
        QFETCH(int, dividers);
        QList<BubbleInput> items;  // newest first
        qint64 t = kT0;
        items.prepend(input(msg("d0", "text", "早", false, t)));
        for (int i = 0; i < gaps.size(); ++i) {
            t += gaps[i];
            items.prepend(input(msg(QStringLiteral("d%1").arg(i + 1), "text", "早", false, t)));
        }
        TimelineView *v = show(items);
        QCOMPARE(v->daySeparators().size(), dividers);
        QCOMPARE(v->daySeparators().first(), formatChatDivider(kT0));
        // A page of older messages keeps the rule: the divider moves to the new oldest.
        v->addOlder({input(msg("old", "text", "更早", false, kT0 - 1000))});
        QCOMPARE(v->daySeparators().size(), dividers);
        QCOMPARE(v->daySeparators().first(), formatChatDivider(kT0 - 1000));
    }

    // Taking messages off either end leaves what a view of the rest shows,
    // the divider above the new oldest included.
    void droppingEndsKeepsTheDividers_data() {
        QTest::addColumn<int>("newest");
        QTest::addColumn<int>("oldest");
        QTest::newRow("oldest end") << 0 << 7;
        QTest::newRow("newest end") << 5 << 0;
        QTest::newRow("both") << 3 << 4;
        QTest::newRow("all but one") << 10 << 9;
    }
    void droppingEndsKeepsTheDividers() {
        QFETCH(int, newest);
        QFETCH(int, oldest);
        constexpr int kCount = 20;
        QList<BubbleInput> all;  // newest first, 4 and 6 minutes apart by turns
        qint64 t = kT0;
        for (int i = 0; i < kCount; ++i) {
            all << input(msg(QStringLiteral("m%1").arg(i), "text", "你好", i % 3 == 0, t));
            t -= (i % 2 ? 6 : 4) * 60000;
        }
        TimelineView *v = show(all);
        v->dropNewest(newest);
        v->dropOldest(oldest);
        const QList<BubbleInput> rest = all.mid(newest, kCount - newest - oldest);
        TimelineView whole;
        whole.setPhone(true);
        whole.resize(kWidth, kHeight);
        whole.show();
        whole.setItems(rest);
        QCoreApplication::processEvents();
        QCOMPARE(v->count(), whole.count());
        QCOMPARE(v->daySeparators(), whole.daySeparators());
        QCOMPARE(v->daySeparators().first(), formatChatDivider(rest.last().message.createdAt));
        v->scrollToBottom();
        whole.scrollToBottom();
        for (const BubbleInput &in : rest) {
            QCOMPARE(v->rectOf(in.message.id), whole.rectOf(in.message.id));
        }
    }

    // Pending rows have no circle in multi-select and a tap there chooses nothing.
    void pendingRowsCannotBeChosen() {
        Message pending = msg("tmp_p", "text", "还在路上", true, kT0 + 1000);
        pending.status = Message::Sending;
        pending.clientMsgId = QStringLiteral("p");
        Message sent = msg("m_s", "text", "到了", true, kT0);
        TimelineView *v = show({input(pending), input(sent)}, true);
        QVERIFY(!v->layoutOf("tmp_p")->choosable());
        QVERIFY(v->layoutOf("m_s")->choosable());
        QSignalSpy toggled(v, &TimelineView::selectionToggled);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->rectOf("tmp_p").topLeft() + QPoint(BubbleStyle::kRowPadH + 9, 24));
        QCOMPARE(toggled.count(), 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->rectOf("m_s").topLeft() + QPoint(BubbleStyle::kRowPadH + 9, 24));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toString(), QStringLiteral("m_s"));
        shot(v, QStringLiteral("tovi-phone-multiselect"));
    }

    // Every kind side by side, for a look (written to the temp folder).
    void overview() {
        QList<BubbleInput> items;
        qint64 t = kT0 + 60000;
        auto add = [&](Message m, bool group = false) {
            m.createdAt = (t += 1000);
            items.prepend(input(m, group));
        };
        Message q = msg("q", "text", "好的，明天见", false);
        q.replyTo = QJsonObject{{"id", "x"},
                                {"kind", "file"},
                                {"content", "报价单-最终版.xlsx"},
                                {"sender_name", "王五"}};
        add(q);
        Message q2 = msg("q2", "text", "收到", true);
        q2.replyTo = QJsonObject{{"id", "y"}, {"kind", "image"}};
        q2.readByPeer = 1;
        add(q2);
        Message voice = msg("v", "voice", "", false);
        voice.mediaUrl = QStringLiteral("/uploads/a.m4a");
        voice.meta = QJsonObject{{"duration", 12}};
        add(voice);
        Message myVoice = msg("v2", "voice", "", true);
        myVoice.mediaUrl = QStringLiteral("/uploads/b.m4a");
        myVoice.meta = QJsonObject{{"duration", 3}};
        add(myVoice);
        Message pic = msg("p", "image", "", false);
        pic.mediaUrl = QStringLiteral("/uploads/pics/wide.png");
        pic.meta = size(1000, 500);
        add(pic);
        add(msg("p0", "image", "", true));
        Message video = msg("vid", "video", "", false);
        video.mediaUrl = QStringLiteral("/uploads/clip.mp4");
        add(video);
        Message file = msg("f", "file", "季度总结与下一季度的计划安排.pdf", false);
        file.mediaUrl = QStringLiteral("/uploads/f.pdf");
        add(file);
        Message failed = msg("tmp_f", "text", "这条没发出去", true);
        failed.status = Message::Failed;
        failed.clientMsgId = QStringLiteral("f");
        add(failed);
        Message sending = msg("tmp_s", "text", "正在发", true);
        sending.status = Message::Sending;
        sending.clientMsgId = QStringLiteral("s");
        add(sending);
        Message recalled = msg("r", "text", "", false);
        recalled.recalled = true;
        items.prepend(BubbleInput{recalled, false, false, QString(), QString(), false});
        Message grp = msg("g", "text", QString(260, QChar(0x5B57)), true);
        grp.readCount = 2;
        add(grp, true);
        TimelineView *v = show(items);
        v->resize(kWidth, 2 * kHeight);  // all of it in one picture
        QTRY_COMPARE(v->layoutOf("p")->imageState(), MessageLayout::MediaState::Ready);
        v->scrollToBottom();
        v->viewport()->repaint();
        shot(v, QStringLiteral("tovi-phone-bubbles"));
        QVERIFY(v->layoutOf("g")->isLong());
    }
};

QTEST_MAIN(TestPhoneBubbles)
#include "test_phone_bubbles.moc"

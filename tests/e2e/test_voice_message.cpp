// Voice messages from the synthetic microphone (TOVI_AUDIO=test): the
// recording rules, the file they leave, the desktop record button and the
// phone page's hold-to-talk bar sending a clip that the peer receives through
// the dev server.

#include "../ui/test_composer_fixture.h"
#include "pages/chat_page.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "services/ws_events.h"
#include "state/chat_session.h"
#include "state/voice_recording.h"
#include "widgets/chat_input.h"
#include "widgets/more_panel.h"
#include "widgets/notice.h"
#include "widgets/phone_chat_input.h"
#include "widgets/record_overlay.h"
#include "widgets/voice_player.h"
#include "widgets/voice_record_bar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWebSocket>

using namespace composer_test;

namespace {

class Peer : public QObject {
public:
    QWebSocket socket;
    QList<QJsonObject> voices;  // the data of every voice message pushed

    explicit Peer(const QUrl &url) {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
            const QJsonObject f = QJsonDocument::fromJson(t.toUtf8()).object();
            const QJsonObject d = f.value("data").toObject();
            if (text(f, "type") == QLatin1String("new_message") &&
                text(d, "msg_type") == QLatin1String("voice")) {
                voices.append(d);
            }
        });
        socket.open(url);
    }
};

// Sleeps on the event loop, so the recorder keeps reading its bus.
void hold(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
}

QStringList voiceFiles(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("voice_*.m4a")}, QDir::Files);
}

}  // namespace

class TestVoiceMessage : public QObject {
    Q_OBJECT

    Fixture fx_;
    User alice_, bob_;
    QTemporaryDir tmp_;
    std::unique_ptr<Peer> bob_side_;

    struct Chat {
        std::unique_ptr<DesktopChatArea> area;
        std::unique_ptr<DesktopChatAreaView> view;
    };
    Chat p2p() {
        ConversationItem item;
        item.id = QStringLiteral("p2p:") + bob_.id;
        item.peerId = bob_.id;
        item.name = bob_.nickname;
        Chat c;
        c.area = std::make_unique<DesktopChatArea>(item);
        c.view = std::make_unique<DesktopChatAreaView>(c.area.get());
        c.view->resize(700, 600);
        c.view->show();
        return c;
    }

    std::unique_ptr<ChatPage> phone(ConversationItem item = {}) {
        if (item.id.isEmpty()) {
            item.id = QStringLiteral("p2p:") + bob_.id;
            item.kind = QStringLiteral("p2p");
            item.peerId = bob_.id;
            item.name = bob_.nickname;
        }
        auto page = std::make_unique<ChatPage>(item, nullptr, nullptr, nullptr);
        page->resize(390, 760);
        page->show();
        return page;
    }

    // Pictures for review when TOVI_SHOT_DIR names a folder.
    static void shot(QWidget *w, const QString &name) {
        const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR");
        if (!dir.isEmpty()) {
            w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
    }

    static QString noticeOn(QWidget *w) {
        Notice *n = Notice::current(w);
        return n ? n->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        if (VoiceRecorder::codec().isEmpty()) {
            QSKIP("no AAC or Opus encoder with an MP4 muxer is installed");
        }
        // Clips go to the temporary folder: a private one here.
        qputenv("TMPDIR", tmp_.path().toUtf8());
        AppConfig::instance().load({QStringLiteral("tovi")});  // TOVI_AUDIO=test
        QCOMPARE(AppConfig::instance().audioMode(), QStringLiteral("test"));
        QVERIFY2(fx_.start(), qPrintable(fx_.server->errorString()));
        alice_ = fx_.signUp(QStringLiteral("Alice"));
        bob_ = fx_.signUp(QStringLiteral("Bob"));
        fx_.befriend(alice_, bob_);
        fx_.as(alice_);
        bob_side_ = std::make_unique<Peer>(fx_.server->wsUrl(bob_.token));
        QTRY_VERIFY(bob_side_->socket.state() == QAbstractSocket::ConnectedState);
    }

    void init() { fx_.as(alice_); }

    // How long the clip was held decides what is kept.
    void heldFor_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0.8 s is too short") << 800 << int(VoiceRecording::Outcome::TooShort) << 0;
        QTest::newRow("3.5 s counts 3") << 3500 << int(VoiceRecording::Outcome::Recorded) << 3;
    }
    void heldFor() {
        QFETCH(int, ms);
        QFETCH(int, outcome);
        QFETCH(int, seconds);
        VoiceRecording rec;
        QVERIFY(await(rec.begin(nullptr)));
        QVERIFY(rec.active());
        hold(ms);
        const VoiceRecording::Result r = await(rec.finish());
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.seconds, seconds);
        QVERIFY(!rec.active());
        if (r.outcome == VoiceRecording::Outcome::TooShort) {
            QVERIFY2(voiceFiles(tmp_.path()).isEmpty(), "a too-short clip leaves no file");
            return;
        }
        QVERIFY(QFileInfo(r.path).fileName().startsWith(QLatin1String("voice_")));
        QVERIFY(r.path.endsWith(QLatin1String(".m4a")));
        QVERIFY(QFileInfo(r.path).size() > 1000);

        // The file plays in the chat's player with the length that was held.
        VoicePlayer player;
        player.toggle(QUrl::fromLocalFile(r.path).toString());
        QTRY_VERIFY_WITH_TIMEOUT(player.durationMs() > 0, 10000);
        QVERIFY2(qAbs(player.durationMs() - ms) <= 200,
                 qPrintable(QStringLiteral("duration %1 ms").arg(player.durationMs())));
        player.toggle({});

        // And it reaches the peer as a voice message with its whole seconds.
        ConversationItem item;
        item.id = QStringLiteral("p2p:") + bob_.id;
        item.peerId = bob_.id;
        ChatSession session(item, nullptr, [id = alice_.id] { return id; });
        const int before = bob_side_->voices.size();
        await(session.sendVoice(r.path, r.seconds, nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(bob_side_->voices.size(), before + 1, 10000);
        const QJsonObject got = bob_side_->voices.last();
        QCOMPARE(got.value("meta").toObject().value("duration").toInt(), 3);
        QVERIFY(!text(got, "media_url").isEmpty());
        QFile::remove(r.path);
    }

    void cancelLeavesNothing() {
        VoiceRecording rec;
        QVERIFY(await(rec.begin(nullptr)));
        hold(300);
        rec.cancel();
        QVERIFY(!rec.active());
        QVERIFY(voiceFiles(tmp_.path()).isEmpty());
    }

    // The composer's record button: the bar counts up, "发送" sends the clip.
    void recordButtonSends() {
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        QVERIFY(composer->voiceButton()->isVisible());
        QCOMPARE(composer->voiceButton()->accessibleName(), QStringLiteral("语音消息"));
        const int before = bob_side_->voices.size();
        composer->voiceButton()->click();
        QTRY_VERIFY(composer->voiceBar()->isVisible());
        QVERIFY(!composer->input()->isVisible());
        hold(1300);
        QCOMPARE(composer->voiceBar()->timeLabel()->text(), QStringLiteral("00:01"));
        composer->voiceBar()->sendButton()->click();
        QTRY_VERIFY(!composer->voiceBar()->isVisible());
        QVERIFY(composer->input()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(bob_side_->voices.size(), before + 1, 10000);
        QCOMPARE(bob_side_->voices.last().value("meta").toObject().value("duration").toInt(), 1);
    }

    // Esc on the bar throws the clip away; nothing reaches the peer.
    void escapeCancels() {
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        const int before = bob_side_->voices.size();
        const QStringList filesBefore = voiceFiles(tmp_.path());
        composer->voiceButton()->click();
        QTRY_VERIFY(composer->voiceBar()->isVisible());
        hold(1200);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(composer->voiceBar(), &esc);
        QVERIFY(!composer->voiceBar()->isVisible());
        QVERIFY(!composer->voiceRecording()->active());
        hold(800);
        QCOMPARE(bob_side_->voices.size(), before);
        QCOMPARE(voiceFiles(tmp_.path()), filesBefore);
    }

    // The phone page's hold-to-talk bar: how long it was held and how far the
    // pointer slid up decide what is sent; Space on the bar holds it too.
    void holdToTalk_data() {
        QTest::addColumn<bool>("keys");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("slideUp");
        QTest::addColumn<int>("sentSeconds");  // -1: nothing sent
        QTest::addColumn<QString>("notice");
        QTest::newRow("0.8 s is too short") << false << 800 << 0 << -1 << "说话时间太短";
        QTest::newRow("3.5 s sends 3") << false << 3500 << 0 << 3 << "";
        QTest::newRow("61 px up cancels") << false << 1500 << 61 << -1 << "";
        QTest::newRow("60 px up still sends") << false << 1500 << 60 << 1 << "";
        QTest::newRow("Space held sends") << true << 1400 << 0 << 1 << "";
    }
    void holdToTalk() {
        QFETCH(bool, keys);
        QFETCH(int, ms);
        QFETCH(int, slideUp);
        QFETCH(int, sentSeconds);
        QFETCH(QString, notice);
        auto page = phone();
        PhoneChatInput *in = page->input();
        in->voiceToggle()->click();
        QVERIFY(in->voiceMode());
        HoldToTalkBar *bar = in->holdBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->accessibleName(), QStringLiteral("按住 说话"));
        const int before = bob_side_->voices.size();
        const QStringList filesBefore = voiceFiles(tmp_.path());
        const QPoint at = bar->rect().center();
        if (keys) {
            bar->setFocus();
            QTest::keyPress(bar, Qt::Key_Space);
        } else {
            QTest::mousePress(bar, Qt::LeftButton, {}, at);
        }
        QVERIFY(in->recording());
        QVERIFY(page->overlay()->isVisible());
        QCOMPARE(bar->label(), QStringLiteral("松开发送 / 上滑取消"));
        hold(ms / 2);
        shot(page.get(), QStringLiteral("phone-chat-holding"));
        const QPoint to = at - QPoint(0, slideUp);
        if (slideUp > 0) {
            QMouseEvent move(QEvent::MouseMove, QPointF(to), bar->mapToGlobal(QPointF(to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        QCOMPARE(page->overlay()->hint(), slideUp > PhoneChatInput::kCancelDistance
                                              ? QStringLiteral("松开 取消")
                                              : QStringLiteral("上滑取消"));
        hold(ms - ms / 2);
        if (keys) {
            QTest::keyRelease(bar, Qt::Key_Space);
        } else {
            QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
        }
        QVERIFY(!in->recording());
        QVERIFY(!page->overlay()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->voiceBusy(), 15000);
        if (sentSeconds >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(bob_side_->voices.size(), before + 1, 10000);
            const QJsonObject got = bob_side_->voices.last();
            QCOMPARE(got.value("meta").toObject().value("duration").toInt(), sentSeconds);
        } else {
            hold(500);
            QCOMPARE(bob_side_->voices.size(), before);
            QCOMPARE(voiceFiles(tmp_.path()), filesBefore);
        }
        if (!notice.isEmpty()) {
            QCOMPARE(noticeOn(page.get()), notice);
        }
    }

    // The phone composer's row and panels.
    void phoneComposer() {
        auto page = phone();
        PhoneChatInput *in = page->input();
        QCOMPARE(page->infoLocation(), QStringLiteral("/chat-info/p2p%3A") + bob_.id +
                                           QStringLiteral("?peer=") + bob_.id);
        QVERIFY(in->moreToggle()->isVisible());
        QVERIFY(!in->sendButton()->isVisible());
        // Enter breaks the line; "发送" takes the place of "+" once there is text.
        in->field()->setFocus();
        QTest::keyClicks(in->field(), QStringLiteral("hi"));
        QTest::keyClick(in->field(), Qt::Key_Return);
        QTest::keyClicks(in->field(), QStringLiteral("there"));
        QCOMPARE(in->text(), QStringLiteral("hi\nthere"));
        QVERIFY(in->sendButton()->isVisible());
        QVERIFY(!in->moreToggle()->isVisible());
        // The emoji keys work at the end, a whole emoji at a time.
        in->appendText(QStringLiteral("👍🏽"));
        in->removeLastCharacter();
        QCOMPARE(in->text(), QStringLiteral("hi\nthere"));
        in->setText(QString());
        // One panel at a time; the same toggle again closes it.
        in->moreToggle()->click();
        QCOMPARE(page->panel(), PhoneChatInput::Panel::more);
        QVERIFY(page->morePanel()->isVisible());
        shot(page.get(), QStringLiteral("phone-chat-more"));
        QCOMPARE(in->moreToggle()->accessibleName(), QStringLiteral("收起更多功能"));
        in->emojiToggle()->click();
        QCOMPARE(page->panel(), PhoneChatInput::Panel::emoji);
        QVERIFY(!page->morePanel()->isVisible());
        in->emojiToggle()->click();
        QCOMPARE(page->panel(), PhoneChatInput::Panel::none);
        QStringList labels;
        for (const MoreAction &a : page->morePanel()->actions()) {
            labels << a.label;
            QCOMPARE(page->morePanel()->tile(a.label)->accessibleName(), a.label);
        }
        QCOMPARE(labels,
                 (QStringList{"相册", "拍摄", "语音通话", "位置", "收藏夹", "文件", "名片"}));
        page->morePanel()->trigger(QStringLiteral("位置"));
        QCOMPARE(noticeOn(page.get()), QStringLiteral("开发中"));
    }

    // A group muted for all: members get the notice in place of the
    // composer, the owner keeps writing; a member removed is told so.
    void groupEvents() {
        const QJsonObject made = await(GroupService::create(QStringLiteral("周末爬山"), {bob_.id}));
        const QString groupId = text(made, "id").isEmpty()
                                    ? text(made.value("group").toObject(), "id")
                                    : text(made, "id");
        QVERIFY(!groupId.isEmpty());
        ConversationItem item;
        item.id = QStringLiteral("group:") + groupId;
        item.kind = QStringLiteral("group");
        item.groupId = groupId;
        item.name = QStringLiteral("周末爬山");
        const QJsonObject muteOn{{"group_id", groupId}, {"changes", QJsonObject{{"mute_all", 1}}}};

        fx_.as(bob_);
        auto member = phone(item);
        QVERIFY(member->input()->isVisible());
        WsEvents::instance().deliver(QStringLiteral("group_updated"), muteOn);
        QVERIFY(member->mutedLabel()->isVisible());
        QVERIFY(!member->input()->isVisible());
        QCOMPARE(member->mutedLabel()->text(),
                 QStringLiteral("全员禁言中，只有群主和管理员可以发言"));
        QCOMPARE(noticeOn(member.get()), QStringLiteral("管理员已开启全员禁言"));
        WsEvents::instance().deliver(
            QStringLiteral("group_updated"),
            QJsonObject{{"group_id", groupId},
                        {"changes", QJsonObject{{"members_removed", QJsonArray{bob_.id}}}}});
        QCOMPARE(noticeOn(member.get()), QStringLiteral("你已被移出该群"));
        member.reset();

        fx_.as(alice_);
        auto owner = phone(item);
        QTRY_COMPARE_WITH_TIMEOUT(owner->myRole(), 2, 10000);
        WsEvents::instance().deliver(QStringLiteral("group_updated"), muteOn);
        QVERIFY(owner->muteAll());
        QVERIFY(owner->input()->isVisible());
        QVERIFY(!owner->mutedLabel()->isVisible());
        QCOMPARE(owner->infoLocation(), QStringLiteral("/group-info/") + groupId);
    }
};

QTEST_MAIN(TestVoiceMessage)
#include "test_voice_message.moc"

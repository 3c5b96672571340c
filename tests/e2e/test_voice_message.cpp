// Voice messages from the synthetic microphone (TOVI_AUDIO=test): the
// recording rules, the file they leave, and the desktop record button sending
// a clip that the peer receives through the dev server.

#include "../ui/test_composer_fixture.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "state/chat_session.h"
#include "state/voice_recording.h"
#include "widgets/chat_input.h"
#include "widgets/voice_player.h"
#include "widgets/voice_record_bar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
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
};

QTEST_MAIN(TestVoiceMessage)
#include "test_voice_message.moc"

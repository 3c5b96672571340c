#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "models/conversation_item.h"
#include "pages/call_pages.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/voice_call_page.h"
#include "platform/webrtc_engine.h"
#include "router.h"
#include "services/app_config.h"
#include "services/call_service.h"

namespace {

QCoro::Task<> nothing() {
    co_return;
}

ConversationItem chatWith(const QString &kind, const QString &id, const QString &name) {
    ConversationItem item;
    item.kind = kind;
    item.name = name;
    if (kind == QLatin1String("group")) {
        item.id = ConversationItem::groupKey(id);
        item.groupId = id;
    } else {
        item.id = ConversationItem::p2pKey(id);
        item.peerId = id;
    }
    return item;
}

}  // namespace

// The desktop chat header places a voice call to the chat's peer.
class TestCallChatButton : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
        AppConfig::instance().setServerUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        WebRtcEngine::Options o;
        o.localAddress = QStringLiteral("127.0.0.1");
        CallService::setEngineOptionsForTests(o);
    }

    void onlyOneToOneChatsHaveIt_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("one to one") << "p2p" << true;
        QTest::newRow("group") << "group" << false;
        QTest::newRow("official account") << "official" << false;
    }
    void onlyOneToOneChatsHaveIt() {
        QFETCH(QString, kind);
        DesktopChatArea area(chatWith(kind, QStringLiteral("7"), QStringLiteral("名字")));
        DesktopChatAreaView view(&area);
        view.show();
        QFETCH(bool, shown);
        QCOMPARE(view.callButton()->isVisible(), shown);
        QCOMPARE(view.callButton()->accessibleName(), QStringLiteral("语音通话"));
    }

    // The route carries the name encoded, and opens the call screen with it.
    void buttonOpensTheCallScreen() {
        const QString name = QStringLiteral("小明 & Co?");
        DesktopChatArea area(chatWith(QStringLiteral("p2p"), QStringLiteral("7"), name));
        DesktopChatAreaView view(&area);
        view.show();
        QSignalSpy requested(&view, &DesktopChatAreaView::callRequested);
        QTest::mouseClick(view.callButton(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        const QString location = requested[0][0].toString();
        QCOMPARE(location, QStringLiteral("/call/7?name=%E5%B0%8F%E6%98%8E%20%26%20Co%3F"));

        QList<QString> sent;
        CallService::Hooks hooks;
        hooks.listenToWsClient = false;
        hooks.send = [&sent](const QString &t, const QJsonObject &) { sent.append(t); };
        hooks.postRecord = [](QString, QString) { return nothing(); };
        CallService calls(hooks);
        Router router;
        router.setGuardSource([] { return GuardInput{false, true, false}; });
        router.registerPage(QStringLiteral("/home"),
                            [](const RouteMatch &, Router &) { return new QWidget; });
        registerCallPages(router, calls);
        router.view()->show();
        router.go(QStringLiteral("/home"));
        router.push(location).then([](const QVariant &) {});
        QTRY_COMPARE(calls.state(), CallState::outgoingRinging);
        QCOMPARE(*calls.peerId(), QStringLiteral("7"));
        QCOMPARE(*calls.peerName(), name);
        auto *page = qobject_cast<VoiceCallPage *>(router.currentPage());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("callName"))->text(), name);
        QCOMPARE(sent, QList<QString>{QStringLiteral("call_invite")});
        calls.hangup();
        QTRY_COMPARE(router.currentLocation(), QStringLiteral("/home"));
    }
};

QTEST_MAIN(TestCallChatButton)
#include "test_call_chat_button.moc"

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "pages/call_pages.h"
#include "pages/incoming_call_page.h"
#include "pages/voice_call_page.h"
#include "platform/webrtc_engine.h"
#include "router.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/call_service.h"
#include "services/permission_helper.h"
#include "widgets/avatar.h"
#include "widgets/call_overlay.h"
#include "widgets/ended_banner.h"
#include "widgets/notice.h"

Q_DECLARE_METATYPE(CallEndReason)

namespace {

using namespace std::chrono_literals;

class RefusingSource : public PermissionSource {
public:
    QCoro::Task<PermissionStatus> status(Permission) override {
        co_return PermissionStatus::Denied;
    }
    QCoro::Task<PermissionStatus> request(Permission) override {
        co_return PermissionStatus::Denied;
    }
    void openAppSettings() override {}
};

QCoro::Task<> nothing() {
    co_return;
}

// A screen of the application with some state of its own (typed text).
QWidget *screenWithField(const QString &name) {
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *layout = new QVBoxLayout(w);
    auto *field = new QLineEdit(w);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    return w;
}

// The window as the root builds it: the routed screens inside the overlay.
struct Window {
    QList<std::pair<QString, QJsonObject>> sent;
    std::unique_ptr<CallService> calls;
    Router router;
    std::unique_ptr<CallOverlay> overlay;

    Window() {
        CallService::Hooks hooks;
        hooks.listenToWsClient = false;
        hooks.send = [this](const QString &t, const QJsonObject &d) { sent.append({t, d}); };
        hooks.postRecord = [](QString, QString) { return nothing(); };
        calls = std::make_unique<CallService>(hooks);
        CallTimings t;
        t.ringTimeout = 5s;
        t.endedHold = 200ms;
        calls->setTimingsForTests(t);
        router.setGuardSource([] { return GuardInput{false, true, false}; });
        router.registerPage(QStringLiteral("/home"), [](const RouteMatch &, Router &) {
            return screenWithField(QStringLiteral("home"));
        });
        router.registerPage(QStringLiteral("/me/settings"), [](const RouteMatch &, Router &) {
            return screenWithField(QStringLiteral("settings"));
        });
        registerCallPages(router, *calls);
        overlay = std::make_unique<CallOverlay>(*calls, router.view(), &newIncomingCallPage);
        overlay->resize(1000, 680);
        overlay->show();
        router.go(QStringLiteral("/home"));
    }
    ~Window() {
        overlay.reset();
        calls.reset();
    }
    int sentCount(const QString &type) const {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&type](const auto &f) { return f.first == type; }));
    }
    void invite(const QString &from, const QString &name) {
        calls->_onSignal(QStringLiteral("call_invite"), {{"from", from}, {"name", name}});
    }
    VoiceCallPage *callPage() const { return qobject_cast<VoiceCallPage *>(router.currentPage()); }
    QString shownName(QWidget *page) const {
        return page->findChild<QLabel *>(QStringLiteral("callName"))->text();
    }
    void click(QWidget *scope, const char *name) const {
        auto *b = scope->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

}  // namespace

class TestCallScreens : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Answers the caller's profile; pictures are not found.
    ScriptedHttpServer server_{[](const ScriptedHttpServer::Request &r) {
        if (r.path().startsWith("/api/v1/user/")) {
            return ScriptedHttpServer::Reply::json(
                200, "{\"code\":0,\"data\":{\"id\":2,\"avatar_url\":\"/uploads/a.png\"}}");
        }
        return ScriptedHttpServer::Reply::json(404, "{}");
    }};

private Q_SLOTS:
    void initTestCase() {
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
        QVERIFY(server_.listen());
        AppConfig::instance().setServerUrl(QUrl(server_.baseUrl()));
        ApiClient::instance().resetForTests();
        WebRtcEngine::Options o;
        o.localAddress = QStringLiteral("127.0.0.1");
        CallService::setEngineOptionsForTests(o);
        EndedBanner::timings().visibleMs = 400;
    }
    void cleanup() { PermissionHelper::setSource(nullptr); }

    // The invitation covers whatever is open; refusing leaves it as it was.
    void incomingLayerCoversAnyScreen_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("shell") << "/home";
        QTest::newRow("pushed settings screen") << "/me/settings";
    }
    void incomingLayerCoversAnyScreen() {
        QFETCH(QString, location);
        Window w;
        if (location != QLatin1String("/home")) {
            w.router.push(location).then([](const QVariant &) {});
        }
        QTRY_COMPARE(w.router.currentLocation(), location);
        QWidget *screen = w.router.currentPage();
        auto *field = screen->findChild<QLineEdit *>(QStringLiteral("field"));
        field->setText(QStringLiteral("写到一半"));
        w.overlay->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.overlay.get()));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const int depth = w.router.depth();

        w.invite(QStringLiteral("2"), QStringLiteral("乙"));
        auto *layer = qobject_cast<IncomingCallPage *>(w.overlay->incomingLayer());
        QVERIFY(layer);
        QTRY_VERIFY(layer->isVisible());
        QCOMPARE(layer->geometry(), w.overlay->rect());
        QCOMPARE(w.overlay->childAt(500, 340)->window(), w.overlay.get());
        QVERIFY(layer->isAncestorOf(w.overlay->childAt(500, 340)) ||
                w.overlay->childAt(500, 340) == layer);
        QCOMPARE(w.shownName(layer), QStringLiteral("乙"));
        QTRY_VERIFY(!field->hasFocus());
        // The caller's current picture comes from its profile.
        QTRY_COMPARE(layer->fetchedAvatarUrl().value_or(QString()),
                     QStringLiteral("/uploads/a.png"));
        QCOMPARE(layer->findChild<Avatar *>()->url(), server_.baseUrl() + "/uploads/a.png");

        w.click(layer, "callReject");
        QCOMPARE(w.calls->state(), CallState::ended);
        QCOMPARE(w.sentCount(QStringLiteral("call_reject")), 1);
        QVERIFY(!w.overlay->incomingLayer());
        QCOMPARE(w.router.currentLocation(), location);
        QCOMPARE(w.router.depth(), depth);
        QCOMPARE(w.router.currentPage(), screen);
        QCOMPARE(field->text(), QStringLiteral("写到一半"));
        QTRY_VERIFY(field->hasFocus());  // typing goes on where it was
        QVERIFY(w.overlay->banner());
        QCOMPARE(w.overlay->banner()->text(), QStringLiteral("对方已拒绝"));
    }

    // The call screen opened for the call in progress never places one, nor
    // does a call path while a call is under way.
    void callActiveNeverPlacesACall() {
        Window w;
        w.router.push(QStringLiteral("/call/active")).then([](const QVariant &) {});
        QTRY_VERIFY(w.callPage() && w.callPage()->kickedOff());
        QCOMPARE(w.calls->state(), CallState::idle);
        QCOMPARE(w.sentCount(QStringLiteral("call_invite")), 0);
        w.router.pop();

        w.invite(QStringLiteral("2"), QStringLiteral("乙"));
        w.router.push(QStringLiteral("/call/9?name=x")).then([](const QVariant &) {});
        QTRY_VERIFY(w.callPage() && w.callPage()->kickedOff());
        QCOMPARE(w.calls->state(), CallState::incomingRinging);
        QCOMPARE(*w.calls->peerId(), QStringLiteral("2"));
        QCOMPARE(w.sentCount(QStringLiteral("call_invite")), 0);
        QCOMPARE(w.shownName(w.callPage()), QStringLiteral("乙"));
        QCOMPARE(w.callPage()->findChild<QLabel *>(QStringLiteral("callStatus"))->text(),
                 QStringLiteral("来电中"));
    }

    void refusedMicrophoneClosesTheScreen() {
        PermissionHelper::setSource(std::make_shared<RefusingSource>());
        Window w;
        w.router.push(QStringLiteral("/call/7?name=%E5%B0%8F%E6%98%8E")).then([](const QVariant &) {
        });
        QTRY_COMPARE(w.router.currentLocation(), QStringLiteral("/home"));
        Notice *notice = Notice::current(w.overlay.get());
        QVERIFY(notice);
        QCOMPARE(notice->text(), QStringLiteral("需要麦克风权限"));
        QCOMPARE(w.sentCount(QStringLiteral("call_invite")), 0);
        QCOMPARE(w.calls->state(), CallState::idle);
    }

    // The name shown: the service's, then the route's, then the user id.
    void nameFallbacks_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        QTest::newRow("route name") << "/call/7?name=%E5%B0%8F%E6%98%8E"
                                    << "小明";
        QTest::newRow("no name: the id") << "/call/7"
                                         << "7";
        QTest::newRow("empty name: the id") << "/call/7?name="
                                            << "7";
    }
    void nameFallbacks() {
        QFETCH(QString, location);
        Window w;
        w.router.push(location).then([](const QVariant &) {});
        QTRY_COMPARE(w.calls->state(), CallState::outgoingRinging);
        QCOMPARE(*w.calls->peerId(), QStringLiteral("7"));
        QTEST(w.shownName(w.callPage()), "expected");
        QCOMPARE(w.callPage()->findChild<QLabel *>(QStringLiteral("callStatus"))->text(),
                 QStringLiteral("正在等待对方接听..."));
        QCOMPARE(w.sentCount(QStringLiteral("call_invite")), 1);
        // Hanging up closes the screen by itself and says the call was cancelled.
        w.click(w.callPage(), "callHangup");
        QTRY_COMPARE(w.router.currentLocation(), QStringLiteral("/home"));
        QVERIFY(w.overlay->banner());
        QCOMPARE(w.overlay->banner()->text(), QStringLiteral("通话已取消"));
    }

    // A caller without a name: the invitation says "未知用户"; once accepted the
    // call screen has nothing better than the service's empty name.
    void unnamedCallerAndAcceptedCall() {
        Window w;
        w.invite(QStringLiteral("2"), QString());
        QVERIFY(w.overlay->incomingLayer());
        QCOMPARE(w.shownName(w.overlay->incomingLayer()), QStringLiteral("未知用户"));
        w.click(w.overlay->incomingLayer(), "callAccept");
        QTRY_COMPARE(w.calls->state(), CallState::connecting);
        QCOMPARE(w.sentCount(QStringLiteral("call_accept")), 1);
        QTRY_VERIFY(!w.overlay->incomingLayer());
        w.router.push(QStringLiteral("/call/active")).then([](const QVariant &) {});
        QTRY_VERIFY(w.callPage() && w.callPage()->kickedOff());
        QCOMPARE(w.callPage()->findChild<QLabel *>(QStringLiteral("callStatus"))->text(),
                 QStringLiteral("正在连接..."));
        // Mute and loudspeaker change their buttons.
        auto *mute = w.callPage()->findChild<QPushButton *>(QStringLiteral("callMute"));
        QCOMPARE(mute->property("glyph").toInt(), int(CallUi::Glyph::mic));
        w.click(w.callPage(), "callMute");
        QTRY_VERIFY(w.calls->muted());
        QCOMPARE(mute->property("glyph").toInt(), int(CallUi::Glyph::micOff));
        w.click(w.callPage(), "callSpeaker");
        QTRY_VERIFY(w.calls->speakerOn());
        w.click(w.callPage(), "callHangup");
        QTRY_COMPARE(w.router.currentLocation(), QStringLiteral("/home"));
        QCOMPARE(w.sentCount(QStringLiteral("call_hangup")), 1);
    }

    // A call that cannot connect ends by itself, and the call screen says why
    // instead of "正在连接..." and stays long enough to be read; "挂断" closes
    // it at once.
    void failedCallShowsItsReason_data() {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("closes by itself") << false;
        QTest::newRow("挂断 closes it") << true;
    }
    void failedCallShowsItsReason() {
        QFETCH(bool, hangUp);
        Window w;
        CallTimings t = w.calls->timings();
        t.connectTimeout = 300ms;
        w.calls->setTimingsForTests(t);
        w.invite(QStringLiteral("2"), QStringLiteral("乙"));
        w.click(w.overlay->incomingLayer(), "callAccept");
        QTRY_COMPARE(w.calls->state(), CallState::connecting);
        w.router.push(QStringLiteral("/call/active")).then([](const QVariant &) {});
        QTRY_VERIFY(w.callPage() && w.callPage()->kickedOff());
        QPointer<VoiceCallPage> page = w.callPage();
        auto *status = page->findChild<QLabel *>(QStringLiteral("callStatus"));
        QCOMPARE(status->text(), QStringLiteral("正在连接..."));

        // No offer ever comes.
        QTRY_COMPARE(w.calls->lastFailure(), CallFailure::connectTimeout);
        QCOMPARE(w.sentCount(QStringLiteral("call_hangup")), 1);
        QCOMPARE(status->text(), QStringLiteral("连接超时，请检查网络后重试"));
        QTRY_COMPARE(w.calls->state(), CallState::idle);
        QTest::qWait(300);
        QCOMPARE(w.router.currentPage(), page.data());
        QCOMPARE(status->text(), QStringLiteral("连接超时，请检查网络后重试"));
        // Still whom the call was with; nothing to mute on a call that is over.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("callName"))->text(),
                 QStringLiteral("乙"));
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("callMute"))->isEnabled());
        QElapsedTimer shown;
        shown.start();
        if (hangUp) {
            w.click(page, "callHangup");
            QCOMPARE(w.router.currentLocation(), QStringLiteral("/home"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w.router.currentLocation(), QStringLiteral("/home"),
                                      VoiceCallPage::kFailureShownMs + 1000);
            QVERIFY(shown.elapsed() >= VoiceCallPage::kFailureShownMs - 1000);
        }
        QCOMPARE(w.sentCount(QStringLiteral("call_hangup")), 1);
    }

    void endedText_data() {
        QTest::addColumn<CallEndReason>("reason");
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("missed") << CallEndReason::missed << 0 << "对方未接听";
        QTest::newRow("rejected") << CallEndReason::rejected << 0 << "对方已拒绝";
        QTest::newRow("65 s") << CallEndReason::hangup << 65 << "通话结束 · 01:05";
        QTest::newRow("never connected") << CallEndReason::hangup << 0 << "通话已取消";
        QTest::newRow("error") << CallEndReason::error << 12 << "通话异常";
    }
    void endedText() {
        QFETCH(CallEndReason, reason);
        QFETCH(int, secs);
        QTEST(CallOverlay::_endedText(reason, secs), "text");
    }

    // The banner outlives the 200 ms of `ended`, then goes and forgets the outcome.
    void bannerStaysItsOwnTime() {
        Window w;
        w.invite(QStringLiteral("2"), QStringLiteral("乙"));
        w.calls->_onSignal(QStringLiteral("call_cancel"), {{"from", "2"}});
        QPointer<EndedBanner> banner = w.overlay->banner();
        QVERIFY(banner);
        QCOMPARE(banner->text(), QStringLiteral("对方未接听"));
        QCOMPARE(banner->geometry().left(), CallOverlay::kBannerMargin);
        QCOMPARE(banner->geometry().top(), CallOverlay::kBannerMargin);
        QCOMPARE(banner->geometry().right(), w.overlay->width() - CallOverlay::kBannerMargin - 1);
        QTRY_COMPARE(w.calls->state(), CallState::idle);
        QVERIFY(banner && banner->isVisible());
        QVERIFY(w.calls->lastEndReason().has_value());
        QTRY_VERIFY(!banner);
        QVERIFY(!w.calls->lastEndReason());
    }
};

QTEST_MAIN(TestCallScreens)
#include "test_call_screens.moc"

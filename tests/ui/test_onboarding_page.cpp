#include "pages/onboarding_page.h"
#include "pages/session_pages.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "router.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/push_service.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/auth_state.h"
#include "widgets/desktop_title_bar.h"
#include "widgets/notice.h"

#include <qcoro/qcorotask.h>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QtTest>
#include <memory>

using Reply = ScriptedHttpServer::Reply;
using namespace std::chrono_literals;

namespace {

QByteArray ok(const QJsonValue &data) {
    QJsonObject envelope{{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QString repeat(const QString &unit, int n) {
    QString out;
    for (int i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

// Types text as a user would: ASCII through key presses, everything else as
// the input method's commit of one character at a time.
void type(QLineEdit *edit, const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QString ch = text.mid(start, end - start);
        start = end;
        if (ch.size() == 1 && ch.at(0).unicode() < 0x80) {
            QTest::keyClicks(edit, ch);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(ch);
            QApplication::sendEvent(edit, &commit);
        }
    }
}

}  // namespace

class TestOnboardingPage : public QObject {
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<ScriptedHttpServer> server;
    QMap<QByteArray, Reply> routes;
    std::unique_ptr<AuthState> auth;
    std::unique_ptr<Router> router;

    QList<ScriptedHttpServer::Request> requestsTo(const QByteArray &method,
                                                  const QByteArray &path) const {
        QList<ScriptedHttpServer::Request> out;
        for (const auto &r : server->requests()) {
            if (r.method == method && r.path() == "/api/v1" + path) {
                out << r;
            }
        }
        return out;
    }

    OnboardingPage *page() const { return qobject_cast<OnboardingPage *>(router->currentPage()); }
    template <typename T>
    T *find(const char *name) const {
        return router->view()->findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *nickname() const { return find<QLineEdit>("onboardingNickname"); }
    QPushButton *submit() const { return find<QPushButton>("onboardingSubmit"); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("TOVI_DATA_HOME", dataHome.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        WsTimings quiet;
        quiet.backoffFirst = 60s;
        quiet.backoffMax = 60s;
        quiet.closeWait = 50ms;
        WsClient::instance().setTimingsForTests(quiet);
        ApiClient::timings().retryBaseMs = 5;
        for (auto &w : PushService::timings().cidRetryWaits) {
            w = 1ms;
        }
    }

    void init() {
        routes.clear();
        routes["/settings"] = Reply::json(200, ok(QJsonObject()));
        QJsonObject user{{QStringLiteral("id"), 9}, {QStringLiteral("xid"), QStringLiteral("t9")}};
        routes["/auth/login-sms"] =
            Reply::json(200, ok(QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-9")},
                                            {QStringLiteral("user"), user},
                                            {QStringLiteral("is_new"), true}}));
        routes["/user/me"] = Reply::json(200, ok(user));
        server = std::make_unique<ScriptedHttpServer>([this](const ScriptedHttpServer::Request &r) {
            return routes.value(r.path().mid(7),
                                Reply::json(404, "{\"code\":404,\"msg\":\"not found\"}"));
        });
        QVERIFY(server->listen());
        AppConfig::instance().resetForTests();
        AppConfig::instance().setServerUrl(QUrl(server->baseUrl()));
        ApiClient::instance().resetForTests();
        QCoro::waitFor(TokenStore::clear());
        PushService::instance().resetForTests();
        QCoro::waitFor(PushService::instance().init());

        auth = std::make_unique<AuthState>();
        router = std::make_unique<Router>();
        AuthState *a = auth.get();
        router->setGuardSource([a] {
            return GuardInput{a->loading(), a->isLoggedIn(), a->needsOnboarding()};
        });
        connect(auth.get(), &AuthState::changed, router.get(), &Router::reevaluate);
        registerSessionPages(*router, *auth);
        router->registerPage(QStringLiteral("/home"), [](const RouteMatch &, Router &) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("homeStub"));
            return w;
        });
        QCoro::waitFor(auth->bootstrap());
        QCoro::waitFor(auth->loginSms(QStringLiteral("13800138000"), QStringLiteral("123456")));
        QVERIFY(auth->needsOnboarding());
        router->go(QStringLiteral("/home"));
        router->view()->resize(800, 600);
        router->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router->view()));
        QCOMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
        QVERIFY(page());
        QTRY_VERIFY(nickname()->hasFocus());
    }

    void cleanup() {
        OnboardingPage::setImagePicker({});
        router.reset();
        auth.reset();
        QCoro::waitFor(WsClient::instance().disconnect());
        WsClient::instance().resetForTests();
    }

    void submitFollowsTheNickname_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only spaces") << QStringLiteral("   ") << false;
        QTest::newRow("one character") << QStringLiteral("明") << true;
        QTest::newRow("padded") << QStringLiteral("  小明  ") << true;
    }

    void submitFollowsTheNickname() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        type(nickname(), typed);
        QCOMPARE(submit()->isEnabled(), enabled);
        QCOMPARE(page()->canSubmit(), enabled);
        // Enter does nothing while the button is off.
        QTest::keyClick(nickname(), Qt::Key_Return);
        if (enabled) {
            QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));
        } else {
            QTest::qWait(20);
        }
        QCOMPARE(requestsTo("PATCH", "/user/me").size(), enabled ? 1 : 0);
    }

    void nicknameIsAtMost32Characters_data() {
        QTest::addColumn<QString>("unit");
        QTest::newRow("latin") << QStringLiteral("a");
        QTest::newRow("chinese") << QStringLiteral("汀");
        QTest::newRow("emoji") << QStringLiteral("😀");
    }

    void nicknameIsAtMost32Characters() {
        QFETCH(QString, unit);
        type(nickname(), repeat(unit, 32));
        QCOMPARE(nickname()->text(), repeat(unit, 32));
        type(nickname(), unit);
        QCOMPARE(nickname()->text(), repeat(unit, 32));
        QVERIFY(submit()->isEnabled());
    }

    void pastedLineBreaksAreRemoved() {
        QGuiApplication::clipboard()->setText(QStringLiteral("小\n明\r\n同学"));
        nickname()->paste();
        QCOMPARE(nickname()->text(), QStringLiteral("小明同学"));
        QVERIFY(submit()->isEnabled());
    }

    void avatarUploadNeverBlocksOnboarding_data() {
        QTest::addColumn<int>("uploadStatus");
        QTest::newRow("upload fails") << 500;
        QTest::newRow("upload works") << 200;
    }

    void avatarUploadNeverBlocksOnboarding() {
        QFETCH(int, uploadStatus);
        routes["/upload/avatar"] =
            uploadStatus == 200
                ? Reply::json(200, ok(QJsonObject{{QStringLiteral("url"),
                                                   QStringLiteral("/uploads/avatars/9.jpg")}}))
                : Reply::json(500, "{\"code\":5000,\"msg\":\"存储故障\"}");
        routes["/user/me"] =
            Reply::json(200, ok(QJsonObject{{QStringLiteral("id"), 9},
                                            {QStringLiteral("nickname"), QStringLiteral("小明")}}));

        const QString picture = dataHome.filePath(QStringLiteral("pick.png"));
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(picture));
        OnboardingPage::setImagePicker(
            [picture](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return picture; });
        QTest::mouseClick(find<QWidget>("onboardingAvatar"), Qt::LeftButton);
        QTRY_VERIFY(page()->avatarPath().has_value());
        QVERIFY(QImage(*page()->avatarPath()).width() == 64);

        type(nickname(), QStringLiteral(" 小明 "));
        QTest::mouseClick(submit(), Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/home"));

        const auto patches = requestsTo("PATCH", "/user/me");
        QCOMPARE(patches.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(patches.constFirst().body).object();
        QCOMPARE(body.value(QStringLiteral("nickname")).toString(), QStringLiteral("小明"));
        QCOMPARE(body.contains(QStringLiteral("avatar_url")), uploadStatus == 200);
        Notice *notice = Notice::current(router->view());
        if (uploadStatus == 200) {
            QCOMPARE(body.value(QStringLiteral("avatar_url")).toString(),
                     QStringLiteral("/uploads/avatars/9.jpg"));
            QVERIFY(!notice);
        } else {
            QVERIFY(notice);
            QCOMPARE(notice->text(), QStringLiteral("头像上传失败，已仅保存昵称"));
        }
        QVERIFY(!auth->needsOnboarding());
        QCOMPARE(auth->nickname(), std::optional<QString>(QStringLiteral("小明")));
        Preferences::reopen();
        QVERIFY(!Preferences::store().contains(QStringLiteral("pending_onboarding_9")));
    }

    void saveFailureStaysWithTheMessage() {
        routes["/user/me"] = Reply::json(400, "{\"code\":4001,\"msg\":\"昵称含有敏感词\"}");
        type(nickname(), QStringLiteral("坏名字"));
        QTest::keyClick(nickname(), Qt::Key_Return);
        auto *error = find<QLabel>("onboardingError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("昵称含有敏感词"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/onboarding"));
        QVERIFY(auth->needsOnboarding());
        QVERIFY(!page()->submitting());
        QCOMPARE(nickname()->text(), QStringLiteral("坏名字"));
        QVERIFY(submit()->isEnabled());
        // Typing clears the message.
        QTest::keyClick(nickname(), Qt::Key_Backspace);
        QVERIFY(!error->isVisible());
    }

    void titleBarMinimises() {
        auto *bar = page()->findChild<DesktopTitleBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QTest::mouseClick(bar->minimiseButton(), Qt::LeftButton);
        QTRY_VERIFY(router->view()->isMinimized());
        router->view()->showNormal();
    }

    void pickerOffersEveryReadablePicture() {
        const QStringList filters = OnboardingPage::pictureFilters();
        QCOMPARE(filters.size(), 1);
        for (const char *pattern : {"*.jpg", "*.jpeg", "*.png", "*.gif", "*.bmp"}) {
            QVERIFY2(filters.constFirst().contains(QLatin1String(pattern)), pattern);
        }
    }

    void pickerFailureIsANotice() {
        OnboardingPage::setImagePicker([](QWidget *) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("/nonexistent/picture.png");
        });
        QTest::mouseClick(find<QWidget>("onboardingAvatar"), Qt::LeftButton);
        QTRY_VERIFY(Notice::current(router->view()));
        QVERIFY(
            Notice::current(router->view())->text().startsWith(QStringLiteral("选择图片失败：")));
        QVERIFY(!page()->avatarPath().has_value());
    }
};

QTEST_MAIN(TestOnboardingPage)
#include "test_onboarding_page.moc"

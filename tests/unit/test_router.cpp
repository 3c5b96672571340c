#include "pages/not_found_page.h"
#include "router.h"
#include "utils/async.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>
#include <optional>

namespace {

// A screen that shows what the router handed it.
class ProbePage : public QWidget {
public:
    explicit ProbePage(const RouteMatch &m) : match(m) {}
    RouteMatch match;
};

// A router whose guard reads a session the test changes at will, with a
// probe screen registered for the patterns that later screens fill in.
struct Fixture {
    GuardInput session;
    Router router;

    explicit Fixture(GuardInput start = {false, true, false}) : session(start) {
        router.setGuardSource([this] { return session; });
        for (const QString &p : Router::patterns()) {
            if (p != QLatin1String("/me/settings")) {  // one left unbuilt
                router.registerPage(p,
                                    [](const RouteMatch &m, Router &) { return new ProbePage(m); });
            }
        }
    }
    ProbePage *top() const { return dynamic_cast<ProbePage *>(router.currentPage()); }
};

QString joined(const QMap<QString, QString> &map) {
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        out.append(it.key() + QLatin1Char('=') + it.value());
    }
    return out.join(QLatin1Char(';'));
}

// Keeps a push's answer once its task completes.
struct PushResult {
    std::optional<QVariant> value;
};

void pushInto(Router &router, const QString &location, PushResult &out) {
    router.push(location).then([&out](const QVariant &v) { out.value = v; });
}

}  // namespace

class TestRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guard_data();
    void guard();
    void table();
    void match_data();
    void match();
    void startsOnSplashAndMovesOnWhenTheCheckEnds_data();
    void startsOnSplashAndMovesOnWhenTheCheckEnds();
    void unknownAndUnbuiltPathsShowTheUnknownPage_data();
    void unknownAndUnbuiltPathsShowTheUnknownPage();
    void pushCompletesWithThePoppedValue();
    void closedScreensAreDeletedAndTheirPushesComplete();
    void redirectedPushLandsOnTheGuardsAnswer();
    void clearedTokenTakesEffectAtTheNextNavigation();
    void reevaluateFollowsSessionChanges();
    void destroyedRouterCompletesPendingPushes();
};

void TestRouter::guard_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("onboarding");
    QTest::addColumn<QString>("expected");  // empty: stays

    // While the start-up check runs, everything shows the splash screen.
    QTest::newRow("start location") << "/" << true << false << false << "/splash";
    QTest::newRow("loading, home") << "/home" << true << true << false << "/splash";
    QTest::newRow("loading, login") << "/login" << true << false << false << "/splash";
    QTest::newRow("loading, splash stays") << "/splash" << true << false << false << "";
    // Nobody stays on the splash screen once the check is done.
    QTest::newRow("splash, signed out") << "/splash" << false << false << false << "/login";
    QTest::newRow("splash, onboarding") << "/splash" << false << true << true << "/onboarding";
    QTest::newRow("splash, signed in") << "/splash" << false << true << false << "/home";
    // Signed out: only the sign-in screen.
    QTest::newRow("signed out, home") << "/home" << false << false << false << "/login";
    QTest::newRow("signed out, chat") << "/chat/p2p:5" << false << false << false << "/login";
    QTest::newRow("signed out, onboarding") << "/onboarding" << false << false << false << "/login";
    QTest::newRow("signed out, unknown") << "/nope" << false << false << false << "/login";
    QTest::newRow("signed out, login stays") << "/login" << false << false << false << "";
    // Signed in, onboarding done: everything but sign-in and onboarding.
    QTest::newRow("signed in, login") << "/login" << false << true << false << "/home";
    QTest::newRow("signed in, onboarding") << "/onboarding" << false << true << false << "/home";
    QTest::newRow("signed in, home stays") << "/home" << false << true << false << "";
    QTest::newRow("signed in, chat stays") << "/chat/group:9" << false << true << false << "";
    QTest::newRow("signed in, call stays") << "/call/active" << false << true << false << "";
    // Onboarding pending: only onboarding.
    QTest::newRow("onboarding, home") << "/home" << false << true << true << "/onboarding";
    QTest::newRow("onboarding, login") << "/login" << false << true << true << "/onboarding";
    QTest::newRow("onboarding, settings")
        << "/me/settings" << false << true << true << "/onboarding";
    QTest::newRow("onboarding stays") << "/onboarding" << false << true << true << "";
    // A stale onboarding flag without a token still means signed out.
    QTest::newRow("flag without token") << "/onboarding" << false << false << true << "/login";
}

void TestRouter::guard() {
    QFETCH(QString, path);
    QFETCH(bool, loading);
    QFETCH(bool, signedIn);
    QFETCH(bool, onboarding);
    QFETCH(QString, expected);
    QCOMPARE(Router::redirect(path, {loading, signedIn, onboarding}), expected);
}

void TestRouter::table() {
    const QStringList &p = Router::patterns();
    QCOMPARE(p.size(), 29);
    QCOMPARE(p.first(), QStringLiteral("/splash"));
    QVERIFY(p.indexOf(QStringLiteral("/call/active")) < p.indexOf(QStringLiteral("/call/:id")));
    QCOMPARE(QSet<QString>(p.cbegin(), p.cend()).size(), p.size());
}

void TestRouter::match_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("query");

    QTest::newRow("group chat") << "/chat/group:9?kind=group&group=9"
                                << "/chat/:id"
                                << "id=group:9"
                                << "group=9;kind=group";
    QTest::newRow("p2p chat, no query") << "/chat/p2p:5"
                                        << "/chat/:id"
                                        << "id=p2p:5"
                                        << "";
    QTest::newRow("encoded name") << "/chat/p2p:5?name=%E5%B0%8F%E6%98%8E%20A%26B&kind=p2p&peer=5"
                                  << "/chat/:id"
                                  << "id=p2p:5"
                                  << "kind=p2p;name=小明 A&B;peer=5";
    QTest::newRow("plus is a space") << "/add-friend?q=a+b%2Bc"
                                     << "/add-friend"
                                     << ""
                                     << "q=a b+c";
    QTest::newRow("call active") << "/call/active"
                                 << "/call/active"
                                 << ""
                                 << "";
    QTest::newRow("call to user") << "/call/7?name=%E5%B0%8F%E6%98%8E"
                                  << "/call/:id"
                                  << "id=7"
                                  << "name=小明";
    QTest::newRow("user card") << "/user/12/card"
                               << "/user/:uid/card"
                               << "uid=12"
                               << "";
    QTest::newRow("user without card") << "/user/12"
                                       << ""
                                       << ""
                                       << "";
    QTest::newRow("encoded path parameter") << "/chat-info/p2p%3A5?peer=5"
                                            << "/chat-info/:id"
                                            << "id=p2p:5"
                                            << "peer=5";
    QTest::newRow("empty parameter") << "/chat/"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("moments of a user") << "/moments/user/3"
                                       << "/moments/user/:uid"
                                       << "uid=3"
                                       << "";
    QTest::newRow("trailing slash") << "/home/"
                                    << "/home"
                                    << ""
                                    << "";
    QTest::newRow("key without value") << "/chat/p2p:1?name"
                                       << "/chat/:id"
                                       << "id=p2p:1"
                                       << "name=";
    QTest::newRow("start location") << "/"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("unknown with query") << "/nope?x=1"
                                        << ""
                                        << ""
                                        << "x=1";
}

void TestRouter::match() {
    QFETCH(QString, location);
    QFETCH(QString, pattern);
    QFETCH(QString, params);
    QFETCH(QString, query);
    const RouteMatch m = Router::match(location);
    QCOMPARE(m.location, location);
    QCOMPARE(m.pattern, pattern);
    QCOMPARE(joined(m.params), params);
    QCOMPARE(joined(m.query), query);
}

void TestRouter::startsOnSplashAndMovesOnWhenTheCheckEnds_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("onboarding");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no session") << false << false << "/login";
    QTest::newRow("session") << true << false << "/home";
    QTest::newRow("new user") << true << true << "/onboarding";
}

void TestRouter::startsOnSplashAndMovesOnWhenTheCheckEnds() {
    QFETCH(bool, signedIn);
    QFETCH(bool, onboarding);
    QFETCH(QString, expected);
    Fixture f({true, false, false});
    QSignalSpy changes(&f.router, &Router::locationChanged);
    f.router.go(QStringLiteral("/"));
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/splash"));
    QCOMPARE(f.top()->match.pattern, QStringLiteral("/splash"));
    // Nothing changes until the session says so.
    f.router.reevaluate();
    QCOMPARE(changes.size(), 1);

    f.session = {false, signedIn, onboarding};
    f.router.reevaluate();
    QCOMPARE(f.router.currentLocation(), expected);
    QCOMPARE(f.top()->match.pattern, expected);
    QCOMPARE(f.router.depth(), 1);
    QCOMPARE(changes.size(), 2);
}

void TestRouter::unknownAndUnbuiltPathsShowTheUnknownPage_data() {
    QTest::addColumn<QString>("location");
    QTest::newRow("unknown with query") << "/nope/x?a=1&b=%E5%B0%8F";
    QTest::newRow("route without its screen yet") << "/me/settings";
    QTest::newRow("start location when signed in") << "/";
}

void TestRouter::unknownAndUnbuiltPathsShowTheUnknownPage() {
    QFETCH(QString, location);
    Fixture f;
    f.router.go(location);
    auto *page = qobject_cast<NotFoundPage *>(f.router.currentPage());
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("title"))->text(),
             QStringLiteral("Not found"));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("message"))->text(),
             QStringLiteral("No route: ") + location);
    QCOMPARE(f.router.currentLocation(), location);
    // The root screen has nothing to go back to; a pushed one has.
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("back"))->isHidden());
    f.router.go(QStringLiteral("/home"));
    startDetached(f.router.push(location));
    page = qobject_cast<NotFoundPage *>(f.router.currentPage());
    QVERIFY(page);
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("back"))->isHidden());
    Q_EMIT page->backRequested();
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/home"));
}

void TestRouter::pushCompletesWithThePoppedValue() {
    Fixture f;
    f.router.go(QStringLiteral("/home"));
    PushResult scan;
    pushInto(f.router, QStringLiteral("/scan"), scan);
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/scan"));
    QCOMPARE(f.router.depth(), 2);
    QVERIFY(!scan.value);

    QSignalSpy popped(&f.router, &Router::popped);
    f.router.pop(QStringLiteral("tovi://add?uid=3"));
    QCOMPARE(scan.value, QVariant(QStringLiteral("tovi://add?uid=3")));
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/home"));
    QCOMPARE(popped.size(), 1);
    QCOMPARE(popped.at(0).at(1), QVariant(QStringLiteral("tovi://add?uid=3")));

    // The root screen cannot be popped.
    f.router.pop(1);
    QCOMPARE(f.router.depth(), 1);
    QCOMPARE(popped.size(), 1);
}

void TestRouter::closedScreensAreDeletedAndTheirPushesComplete() {
    Fixture f;
    f.router.go(QStringLiteral("/home"));
    PushResult replaced;
    pushInto(f.router, QStringLiteral("/user/3/card"), replaced);
    QPointer<QWidget> card = f.router.currentPage();

    f.router.replace(QStringLiteral("/chat/p2p:3?name=x"));
    QCOMPARE(f.router.depth(), 2);
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/chat/p2p:3?name=x"));
    QCOMPARE(f.top()->match.queryValue(QStringLiteral("name")), QStringLiteral("x"));
    QCOMPARE(replaced.value, QVariant());
    QTRY_VERIFY(card.isNull());

    PushResult under, over;
    pushInto(f.router, QStringLiteral("/me/qrcode"), under);
    pushInto(f.router, QStringLiteral("/me/favorites"), over);
    QPointer<QWidget> a = f.router.currentPage();
    QCOMPARE(f.router.depth(), 4);
    f.router.go(QStringLiteral("/home"));
    QCOMPARE(f.router.depth(), 1);
    QVERIFY(under.value && over.value);
    QCOMPARE(*over.value, QVariant());
    QTRY_VERIFY(a.isNull());
}

void TestRouter::redirectedPushLandsOnTheGuardsAnswer() {
    Fixture f({false, true, true});
    f.router.go(QStringLiteral("/onboarding"));
    PushResult r;
    pushInto(f.router, QStringLiteral("/me/edit"), r);
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/onboarding"));
    QCOMPARE(f.router.depth(), 1);
    QCOMPARE(r.value, QVariant());
}

void TestRouter::clearedTokenTakesEffectAtTheNextNavigation() {
    Fixture f;
    f.router.go(QStringLiteral("/home"));
    PushResult r;
    pushInto(f.router, QStringLiteral("/me/favorites"), r);
    // The token goes away without the session telling anyone (a ban seen by
    // the REST client): the screen stays until the next navigation.
    f.session.signedIn = false;
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/me/favorites"));
    f.router.replace(QStringLiteral("/me/qrcode"));
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/login"));
    QCOMPARE(f.router.depth(), 1);
    QCOMPARE(r.value, QVariant());
}

void TestRouter::reevaluateFollowsSessionChanges() {
    Fixture f({false, false, false});
    f.router.go(QStringLiteral("/home"));
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/login"));
    // Signed in as a new user, onboarding, then done.
    f.session = {false, true, true};
    f.router.reevaluate();
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/onboarding"));
    f.session.onboarding = false;
    f.router.reevaluate();
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/home"));
    // A profile change that keeps the session changes nothing.
    startDetached(f.router.push(QStringLiteral("/me/edit")));
    QPointer<QWidget> edit = f.router.currentPage();
    f.router.reevaluate();
    QCOMPARE(f.router.currentPage(), edit.data());
    QCOMPARE(f.router.depth(), 2);
    // Signing out from a pushed screen leaves only the sign-in screen.
    f.session.signedIn = false;
    f.router.reevaluate();
    QCOMPARE(f.router.currentLocation(), QStringLiteral("/login"));
    QCOMPARE(f.router.depth(), 1);
}

void TestRouter::destroyedRouterCompletesPendingPushes() {
    PushResult r;
    {
        Fixture f;
        f.router.go(QStringLiteral("/home"));
        pushInto(f.router, QStringLiteral("/scan"), r);
        QVERIFY(!r.value);
    }
    QCOMPARE(r.value, QVariant());
}

QTEST_MAIN(TestRouter)
#include "test_router.moc"

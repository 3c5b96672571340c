// The conversation list panel over a real ConversationState fed by a scripted
// server and injected WebSocket frames: what each row shows, the search, the
// spinner, clicks and the right-click menu.

#include "pages/desktop/desktop_conv_panel.h"
#include "platform/app_paths.h"
#include "platform/desktop_notify.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/ws_client.h"
#include "state/conversation_state.h"
#include "state/local_search.h"
#include "test_conv_panel_fake.h"
#include "theme/desktop_theme.h"
#include "utils/time_display.h"
#include "widgets/conv_list_model.h"
#include "widgets/search_results_model.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <QtTest>

using namespace convfake;

class TestConvPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    FakeServer fake_;
    std::unique_ptr<ScriptedHttpServer> http_;
    std::unique_ptr<ConversationState> state_;

    void load() {
        QVERIFY(run(state_->refresh()).done);
        QTRY_VERIFY(!state_->refreshInFlight());
    }
    static void feed(const QString &type, const QJsonObject &data) {
        WsClient::instance().injectFrameForTests(frame(type, data));
    }
    static QJsonObject msg(const QString &id, const QString &from, qint64 at,
                           const QJsonArray &mentions = {}) {
        return QJsonObject{
            {"chat_type", 1},    {"sender_id", from},        {"receiver_id", "me"}, {"id", id},
            {"content", "新的"}, {"created_at", double(at)}, {"mentions", mentions}};
    }
    static QStringList names(const ConvListModel &m) {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i) {
            out << m.index(i).data(Qt::DisplayRole).toString();
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        Preferences::reopen();
        LocalDB::instance().setDirectoryForTests(dir_->path());
        TokenStore::setKeychainEnabledForTests(false);
        DesktopNotify::setAttentionHook([] {});
        http_ = std::make_unique<ScriptedHttpServer>(
            [this](const ScriptedHttpServer::Request &r) { return fake_.handle(r); });
        QVERIFY(http_->listen());
        AppConfig::instance().setServerUrl(QUrl(http_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
        QVERIFY(run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me"))).done);
        // Labels relative to a fixed "now".
        TimeDisplay::setNowProvider([] { return kT0 + 60'000; });
    }

    void cleanupTestCase() {
        TimeDisplay::setNowProvider({});
        DesktopNotify::resetForTests();
        LocalDB::instance().closeForTests();
        LocalDB::instance().setDirectoryForTests(QString());
        AppPaths::resetForTests();
    }

    void init() {
        fake_ = FakeServer{};
        LocalDB::instance().clearAllConversations();
        state_ = std::make_unique<ConversationState>();
        state_->bindWs(WsClient::instance());
    }

    void cleanup() {
        if (state_) {
            QTRY_VERIFY(!state_->refreshInFlight());
        }
        state_.reset();
    }

    // The model keeps to the item-model rules through loads, moves, changes,
    // filtering and deletion.
    void modelFollowsTheStateWithinTheRules() {
        fake_.conversations = {conv("u1", "Alice", kT0 + 3000), conv("u2", "Bob", kT0 + 2000),
                               conv("u3", "Carol", kT0 + 1000), group("g1", "项目组", kT0)};
        ConvListModel model(*state_);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        load();
        QCOMPARE(names(model), (QStringList{"Alice", "Bob", "Carol", "项目组"}));

        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        feed(QStringLiteral("new_message"),
             msg(QStringLiteral("m1"), QStringLiteral("u3"), kT0 + 9000));
        QCOMPARE(names(model), (QStringList{"Carol", "Alice", "Bob", "项目组"}));
        QCOMPARE(moved.size(), 1);  // one row moved, no reset
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.index(0).data(ConvListModel::PreviewRole).toString(),
                 QStringLiteral("新的"));
        QCOMPARE(model.index(0).data(ConvListModel::BadgeRole).toString(), QStringLiteral("1"));

        model.setSearch(QStringLiteral("b"));
        QCOMPARE(names(model), (QStringList{"Bob"}));
        // A change that lets a row into the filter shows it.
        feed(QStringLiteral("new_message"), QJsonObject{{"chat_type", 1},
                                                        {"sender_id", "u1"},
                                                        {"receiver_id", "me"},
                                                        {"id", "m2"},
                                                        {"content", "Bye"},
                                                        {"created_at", double(kT0 + 9500)}});
        QCOMPARE(names(model), (QStringList{"Alice", "Bob"}));
        model.setSearch(QString());

        QVERIFY(run(state_->deleteConversation(QStringLiteral("p2p:me:u2"))).done);
        QCOMPARE(names(model), (QStringList{"Alice", "Carol", "项目组"}));
        state_->markRead(QStringLiteral("p2p:me:u1"));
        QCOMPARE(model.index(0).data(ConvListModel::BadgeRole).toString(), QString());
    }

    // What a row shows for the states of a conversation.
    void rowStates_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("mention");  // a "new_message" mentioning me arrives (+1 unread)
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("dot");

        const QString last = QStringLiteral("消息 Ann");
        QTest::newRow("plain") << 0 << false << false << "" << true << "" << last << "" << false;
        QTest::newRow("unread") << 3 << false << false << "" << true << "" << last << "3" << false;
        QTest::newRow("99 shows 99")
            << 99 << false << false << "" << true << "" << last << "99" << false;
        QTest::newRow("100 shows 99+")
            << 100 << false << false << "" << true << "" << last << "99+" << false;
        QTest::newRow("muted: dot, no badge")
            << 5 << true << false << "" << true << "" << last << "" << true;
        QTest::newRow("muted with mention: badge and marker")
            << 4 << true << true << "" << true << "[有人@了你] "
            << "新的"
            << "5" << false;
        QTest::newRow("draft hides the mention")
            << 0 << false << true << "还没写完" << true << "[草稿] "
            << "还没写完"
            << "1" << false;
        QTest::newRow("blank draft is none")
            << 0 << false << false << "   " << true << "" << last << "" << false;
        QTest::newRow("no time") << 0 << false << false << "" << false << ""
                                 << ""
                                 << "" << false;
    }

    void rowStates() {
        QFETCH(int, unread);
        QFETCH(bool, muted);
        QFETCH(bool, mention);
        QFETCH(QString, draft);
        QFETCH(bool, hasTime);
        QJsonObject c = conv("u1", "Ann", hasTime ? kT0 : 0, unread);
        c.insert("muted", muted);
        fake_.conversations = {c};
        load();
        if (mention) {
            feed(QStringLiteral("new_message"),
                 msg(QStringLiteral("m1"), QStringLiteral("u1"), kT0 + 1000, QJsonArray{"me"}));
        }
        if (!draft.isEmpty()) {
            state_->setDraft(QString(), QStringLiteral("u1"), draft);
        }
        ConvListModel model(*state_);
        const QModelIndex row = model.index(0);
        QTEST(row.data(ConvListModel::MarkerRole).toString(), "marker");
        QTEST(row.data(ConvListModel::PreviewRole).toString(), "preview");
        QTEST(row.data(ConvListModel::BadgeRole).toString(), "badge");
        QTEST(row.data(ConvListModel::RedDotRole).toBool(), "dot");
        QCOMPARE(row.data(ConvListModel::TimeRole).toString().isEmpty(), !hasTime);
        QCOMPARE(row.data(ConvListModel::InitialRole).toString(), QStringLiteral("A"));
        const QString spoken = row.data(Qt::AccessibleTextRole).toString();
        QVERIFY2(spoken.startsWith(QStringLiteral("Ann")), qPrintable(spoken));
        QCOMPARE(spoken.contains(QStringLiteral("条未读")), unread > 0 || mention);
    }

    // The painted row, at a fixed size: a muted conversation draws the dot on
    // the avatar and no badge; an ordinary one the badge and no dot.
    void paintedBadgeAndDot() {
        QJsonObject muted = conv("u1", "Ann", kT0 + 2000, 5);
        muted.insert("muted", true);
        fake_.conversations = {muted, conv("u2", "Ben", kT0 + 1000, 5)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QListView *view = panel.view();
        const QImage shot = view->viewport()->grab().toImage();
        const QColor red = DesktopTheme::badgeRed;
        const int rowH = DesktopTheme::rowHeight;
        const int avatarRight = DesktopTheme::rowPadding + DesktopTheme::rowAvatar;
        const int top = (rowH - DesktopTheme::rowAvatar) / 2;
        // Dot centre: the avatar's upper right corner.
        const QPoint dot(avatarRight - 2, top + 2);
        // Badge centre: right end of the second line.
        const int badgeX = view->viewport()->width() - DesktopTheme::rowPadding - 6;
        const int badgeY = top + DesktopTheme::rowAvatar * 3 / 4;
        auto isRed = [&](QPoint p) {
            const QColor c = shot.pixelColor(p * shot.devicePixelRatio());
            return qAbs(c.red() - red.red()) < 24 && qAbs(c.green() - red.green()) < 24 &&
                   qAbs(c.blue() - red.blue()) < 24;
        };
        QVERIFY2(isRed(dot), "muted row: dot");
        QVERIFY2(!isRed(QPoint(badgeX, badgeY)), "muted row: no badge");
        QVERIFY2(!isRed(dot + QPoint(0, rowH)), "ordinary row: no dot");
        QVERIFY2(isRed(QPoint(badgeX, badgeY + rowH)), "ordinary row: badge");
    }

    // A muted row without a count shows the crossed bell at the end of its
    // second line; an ordinary row there shows nothing.
    void mutedRowShowsItsMark() {
        QJsonObject muted = conv("u1", "Ann", kT0 + 2000);
        muted.insert("muted", true);
        fake_.conversations = {muted, conv("u2", "Ben", kT0 + 1000)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseMove(panel.view()->viewport(), QPoint(-10, -10));
        const QImage shot = panel.view()->viewport()->grab().toImage();
        const int rowH = DesktopTheme::rowHeight;
        const int iconSide = DesktopTheme::rowMutedIcon;
        const int right = panel.view()->viewport()->width() - DesktopTheme::rowPadding;
        const int top = (rowH - DesktopTheme::rowAvatar) / 2 + DesktopTheme::rowAvatar / 2;
        auto inked = [&](int rowTop) {
            int n = 0;
            for (int y = rowTop + top; y < rowTop + top + DesktopTheme::rowAvatar / 2; ++y) {
                for (int x = right - iconSide; x <= right; ++x) {
                    const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                    n += c != DesktopTheme::panelBackground && c.alpha() > 0 &&
                         c.lightness() < DesktopTheme::panelBackground.lightness() - 20;
                }
            }
            return n;
        };
        QVERIFY(inked(0) > 10);
        QCOMPARE(inked(rowH), 0);
    }

    void searchKeysAndEmptyStates() {
        fake_.conversations = {conv("u1", "Ann", kT0 + 2000), conv("u2", "Ben", kT0 + 1000)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(!panel.showsEmptyState());
        panel.searchField()->setFocus();
        QTest::keyClicks(panel.searchField(), QStringLiteral("zzz"));
        QVERIFY(panel.showsEmptyState());
        QCOMPARE(panel.emptyText(), QStringLiteral("无搜索结果"));
        QTest::keyClick(panel.searchField(), Qt::Key_Escape);
        QCOMPARE(panel.searchField()->text(), QString());
        QVERIFY(!panel.showsEmptyState());
        QVERIFY(!panel.showsResults());
        QCOMPARE(panel.model()->rowCount(), 2);

        // Down enters the results on the first one (under its header), Up goes back.
        QTest::keyClicks(panel.searchField(), QStringLiteral("Be"));
        QVERIFY(panel.showsResults());
        QTest::keyClick(panel.searchField(), Qt::Key_Down);
        QVERIFY(panel.resultsView()->hasFocus());
        QCOMPARE(panel.resultsView()->currentIndex().row(), 1);
        QStringList opened;
        connect(&panel, &DesktopConvPanel::openRequested, this,
                [&](const ConversationItem &c) { opened << c.id; });
        QTest::keyClick(panel.resultsView(), Qt::Key_Return);
        QCOMPARE(opened, QStringList{QStringLiteral("p2p:me:u2")});
        QTest::keyClick(panel.resultsView(), Qt::Key_Up);
        QVERIFY(panel.searchField()->hasFocus());
        // Enter in the field opens the first result.
        QTest::keyClick(panel.searchField(), Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        panel.resultsView()->setFocus();
        QTest::keyClick(panel.resultsView(), Qt::Key_Escape);
        QCOMPARE(panel.searchField()->text(), QString());
        QVERIFY(panel.searchField()->hasFocus());

        // No conversation at all.
        fake_.conversations = {};
        load();
        QTRY_VERIFY(panel.showsEmptyState());
        QCOMPARE(panel.emptyText(), QStringLiteral("暂无会话"));
    }

    // The field's clear button comes with the first text (it is made then),
    // shows while there is text and empties the search when clicked.
    void clearButtonEmptiesTheSearch() {
        fake_.conversations = {conv("u1", "Ann", kT0 + 2000), conv("u2", "Ben", kT0 + 1000)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QLineEdit *field = panel.searchField();
        auto clearButton = [field]() -> QWidget * {
            auto *action = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
            if (!action) {
                return nullptr;
            }
            for (QObject *o : action->associatedObjects()) {
                if (auto *w = qobject_cast<QWidget *>(o); w && w != field) {
                    return w;
                }
            }
            return nullptr;
        };
        QWidget *none = clearButton();
        QVERIFY(!none || !none->isVisible());
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Be"));
        QVERIFY(panel.showsResults());
        QWidget *button = clearButton();
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(field->text(), QString());
        QVERIFY(!panel.showsResults());
        QCOMPARE(panel.model()->rowCount(), 2);
        // Typing again shows the same button again.
        QTest::keyClicks(field, QStringLiteral("A"));
        QCOMPARE(clearButton(), button);
        QTRY_VERIFY(button->isVisible());
    }

    void markReadOnlyWhenSomethingIsUnread_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("mentioned");
        QTest::addColumn<bool>("offered");
        QTest::newRow("nothing unread") << 0 << false << false;
        QTest::newRow("unread") << 3 << false << true;
        QTest::newRow("mentioned") << 1 << true << true;
    }
    void markReadOnlyWhenSomethingIsUnread() {
        QFETCH(int, unread);
        QFETCH(bool, mentioned);
        QFETCH(bool, offered);
        QJsonObject c = conv("u1", "Ann", kT0 + 2000, unread);
        c.insert("mentioned", mentioned);
        fake_.conversations = {c};
        load();
        DesktopConvPanel panel(*state_);
        std::unique_ptr<QMenu> menu(panel.buildMenu(QStringLiteral("p2p:me:u1"), &panel));
        QCOMPARE(menu->findChild<QAction *>(QStringLiteral("read")) != nullptr, offered);
    }

    // What each typed text finds, group by group, in the rows a reader hears.
    void searchFindsContactsGroupsAndMessages_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        const QStringList zhang{"联系人", "张三，联系人"};
        QTest::newRow("initials") << "zs" << zhang;
        QTest::newRow("full pinyin") << "zhangsan" << zhang;
        QTest::newRow("characters, and his messages")
            << "张三"
            << QStringList{"联系人", "张三，联系人", "聊天记录", "周末爬山群，聊天记录 1 条"};
        QTest::newRow("汀语号") << "TOM_0" << QStringList{"联系人", "Lily，联系人"};
        QTest::newRow("nickname behind a remark")
            << "阿强" << QStringList{"联系人", "老王，联系人"};
        QTest::newRow("a chat with someone who is no friend")
            << "陈" << QStringList{"联系人", "陈墨，联系人"};
        QTest::newRow("group by pinyin") << "pashan" << QStringList{"群聊", "周末爬山群，群聊"};
        QTest::newRow("group and messages")
            << "爬山"
            << QStringList{"群聊", "周末爬山群，群聊", "聊天记录", "陈墨，聊天记录 3 条",
                           "周末爬山群，聊天记录 2 条"};
        QTest::newRow("FTS syntax typed is text")
            << "\"NEAR(爬山" << QStringList{"聊天记录", "陈墨，聊天记录 1 条"};
    }
    void searchFindsContactsGroupsAndMessages() {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        fake_.friends = {
            QJsonObject{{"id", "u1"}, {"nickname", "张三"}, {"xid", "zs1"}},
            QJsonObject{{"id", "u2"}, {"nickname", "Lily"}, {"xid", "Tom_01"}},
            QJsonObject{{"id", "u3"}, {"nickname", "阿强"}, {"remark", "老王"}},
        };
        fake_.conversations = {conv("u9", "陈墨", kT0 + 3000),
                               group("g1", "周末爬山群", kT0 + 2000),
                               conv("u1", "张三", kT0 + 1000)};
        load();
        LocalDB &db = LocalDB::instance();
        db.clearAllMessages();
        auto cached = [](const char *id, const char *conv, const QString &text, qint64 at) {
            Message::Row r;
            r.id = QString::fromLatin1(id);
            r.conversationId = QString::fromLatin1(conv);
            r.fromUser = QStringLiteral("u9");
            r.content = text;
            r.createdAt = at;
            return r;
        };
        QVERIFY(db.upsertMessages({
            cached("m1", "p2p:me:u9", QStringLiteral("周六去爬山吗"), kT0 + 10),
            cached("m2", "p2p:me:u9", QStringLiteral("爬山鞋买好了"), kT0 + 20),
            cached("m3", "p2p:me:u9", QStringLiteral("\"NEAR(爬山 这样写"), kT0 + 30),
            cached("m4", "group:g1", QStringLiteral("张三也去爬山"), kT0 + 5),
            cached("m5", "group:g1", QStringLiteral("爬山路线发群里了"), kT0 + 6),
            cached("m6", "p2p:gone", QStringLiteral("爬山，会话已删"), kT0 + 40),
        }));

        DesktopConvPanel panel(*state_);
        // The friend list arrives with the first search.
        QTest::keyClicks(panel.searchField(), QStringLiteral("a"));
        QTRY_VERIFY(fake_.count("GET /friends") >= 1);
        QTRY_VERIFY(std::any_of(
            panel.localSearch()->contacts().begin(), panel.localSearch()->contacts().end(),
            [](const LocalSearch::Contact &c) { return !c.nickname.isEmpty(); }));
        panel.searchField()->clear();

        panel.searchField()->setText(query);
        QStringList got;
        const SearchResultsModel *m = panel.resultsModel();
        QAbstractItemModelTester tester(const_cast<SearchResultsModel *>(m),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < m->rowCount(); ++i) {
            got << m->index(i).data(Qt::AccessibleTextRole).toString();
        }
        QCOMPARE(got, rows);
        db.clearAllMessages();
    }

    // A message result opens its chat at the newest match, saying how many match.
    void choosingAMessageOpensItsChatAtIt() {
        fake_.conversations = {conv("u9", "陈墨", kT0 + 3000)};
        load();
        Message::Row r;
        r.id = QStringLiteral("m1");
        r.conversationId = QStringLiteral("p2p:me:u9");
        r.fromUser = QStringLiteral("u9");
        r.content = QStringLiteral("这个周末一起去爬山吗？天气预报说周六是晴天，周日有雨");
        r.createdAt = kT0;
        QVERIFY(LocalDB::instance().upsertMessage(r));
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.searchField()->setText(QStringLiteral("周日"));
        const SearchResultsModel *m = panel.resultsModel();
        QCOMPARE(m->rowCount(), 2);
        // The excerpt starts near the match, which is marked.
        const QString detail = m->index(1).data(SearchResultsModel::DetailRole).toString();
        QVERIFY2(detail.startsWith(QStringLiteral("…")), qPrintable(detail));
        const auto ranges =
            m->index(1).data(SearchResultsModel::DetailRangesRole).value<QList<QPoint>>();
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(detail.mid(ranges[0].x(), ranges[0].y()), QStringLiteral("周日"));

        QSignalSpy at(&panel, &DesktopConvPanel::openAtMessage);
        const QRect row = panel.resultsView()->visualRect(m->index(1));
        QTest::mouseClick(panel.resultsView()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(at.size(), 1);
        QCOMPARE(at[0][0].value<ConversationItem>().id, QStringLiteral("p2p:me:u9"));
        QCOMPARE(at[0][1].toString(), QStringLiteral("m1"));
        QCOMPARE(at[0][2].toString(), QStringLiteral("周日"));
        QCOMPARE(at[0][3].toInt(), 1);
        LocalDB::instance().clearAllMessages();
    }

    void spinnerWhileTheFirstLoadRuns() {
        fake_.hangList = true;
        const int receive = ApiClient::timings().receiveTimeoutMs;
        ApiClient::timings().receiveTimeoutMs = 1500;
        DesktopConvPanel panel(*state_);
        auto pending = state_->refresh();
        QTRY_VERIFY(state_->loading());
        QVERIFY(panel.showsSpinner());
        // Typing while loading keeps the spinner: the filtered list is still empty.
        QTest::keyClicks(panel.searchField(), QStringLiteral("x"));
        QVERIFY(panel.showsSpinner());
        panel.searchField()->clear();
        // The hung request gives up; the (empty) cache shows, then a real answer.
        QVERIFY(run(std::move(pending), 20000).done);
        ApiClient::timings().receiveTimeoutMs = receive;
        QTRY_VERIFY(!state_->refreshInFlight());
        QVERIFY(!panel.showsSpinner());
        fake_.hangList = false;
        fake_.conversations = {conv("u1", "Ann", kT0)};
        load();
        QVERIFY(!panel.showsSpinner());
        QCOMPARE(panel.model()->rowCount(), 1);
    }

    void clickOpensAndSelectionHighlights() {
        fake_.conversations = {conv("u1", "Ann", kT0 + 2000), conv("u2", "Ben", kT0 + 1000)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QStringList opened;
        connect(&panel, &DesktopConvPanel::openRequested, this,
                [&](const ConversationItem &c) { opened << c.id; });
        const QRect second = panel.view()->visualRect(panel.model()->index(1));
        QTest::mouseClick(panel.view()->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(opened, QStringList{QStringLiteral("p2p:me:u2")});

        // The open conversation's row is highlighted, the others are not.
        panel.setSelectedKey(QStringLiteral("p2p:me:u2"));
        QTest::mouseMove(panel.view()->viewport(), QPoint(-10, -10));
        const QImage shot = panel.view()->viewport()->grab().toImage();
        const QPoint corner(second.right() - 2, second.top() + 2);
        QCOMPARE(shot.pixelColor(corner * shot.devicePixelRatio()), DesktopTheme::rowSelected);
        QVERIFY(shot.pixelColor((corner - QPoint(0, second.height())) * shot.devicePixelRatio()) !=
                DesktopTheme::rowSelected);
    }

    // Enter on the focused row and a screen reader's press of a row both open it.
    void enterAndTheRowsActionOpen() {
        fake_.conversations = {conv("u1", "Ann", kT0 + 2000), conv("u2", "Ben", kT0 + 1000)};
        load();
        DesktopConvPanel panel(*state_);
        panel.resize(DesktopTheme::middleWidth, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QStringList opened;
        connect(&panel, &DesktopConvPanel::openRequested, this,
                [&](const ConversationItem &c) { opened << c.id; });

        panel.view()->setFocus();
        panel.view()->setCurrentIndex(panel.model()->index(1));
        QTest::keyClick(panel.view(), Qt::Key_Return);
        QCOMPARE(opened, QStringList{QStringLiteral("p2p:me:u2")});

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(panel.view());
        QVERIFY(list);
        QAccessibleInterface *ann = nullptr;
        for (int i = 0; i < list->childCount() && !ann; ++i) {
            QAccessibleInterface *c = list->child(i);
            if (c && c->text(QAccessible::Name).startsWith(QStringLiteral("Ann"))) {
                ann = c;
            }
        }
        QVERIFY(ann);
        QAccessibleActionInterface *action = ann->actionInterface();
        QVERIFY(action);
        QVERIFY(!action->actionNames().isEmpty());
        const QString press = action->actionNames().constFirst();
        action->doAction(press);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), QStringLiteral("p2p:me:u1"));
        action->doAction(press);  // again: opens again, never "unselects"
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.last(), QStringLiteral("p2p:me:u1"));
        // Neither the mouse nor the keys leave a selection behind.
        QVERIFY(panel.view()->selectionModel()->selectedIndexes().isEmpty());
    }

    void menuOffersTheListActions() {
        QJsonObject pinned = conv("u1", "Ann", kT0 + 2000, 2);
        pinned.insert("pinned", true);
        fake_.conversations = {pinned, conv("u2", "Ben", kT0 + 1000, 3),
                               conv("u3", "Cat", kT0 + 500)};
        load();
        DesktopConvPanel panel(*state_);

        auto texts = [&](const QString &key) {
            std::unique_ptr<QMenu> menu(panel.buildMenu(key, &panel));
            QStringList out;
            for (QAction *a : menu->actions()) {
                out << (a->isSeparator() ? QStringLiteral("-") : a->text());
            }
            return out;
        };
        QCOMPARE(texts(QStringLiteral("p2p:me:u1")),
                 (QStringList{"取消置顶", "消息免打扰", "标记已读", "-", "删除会话"}));

        auto trigger = [&](const QString &key, const char *name) {
            std::unique_ptr<QMenu> menu(panel.buildMenu(key, &panel));
            menu->findChild<QAction *>(QString::fromLatin1(name))->trigger();
        };
        trigger(QStringLiteral("p2p:me:u2"), "pin");
        QVERIFY(state_->find(QStringLiteral("p2p:me:u2"))->pinned);
        QTRY_COMPARE(fake_.count("POST /conversations/p2p:me:u2/pin"), 1);
        trigger(QStringLiteral("p2p:me:u2"), "mute");
        QVERIFY(state_->find(QStringLiteral("p2p:me:u2"))->muted);
        QTRY_COMPARE(fake_.count("POST /conversations/p2p:me:u2/mute"), 1);
        QCOMPARE(texts(QStringLiteral("p2p:me:u2")),
                 (QStringList{"取消置顶", "取消免打扰", "标记已读", "-", "删除会话"}));
        trigger(QStringLiteral("p2p:me:u2"), "read");
        QCOMPARE(state_->find(QStringLiteral("p2p:me:u2"))->unread, 0);

        // Deleting removes the row at once; a refusal brings it back in place.
        fake_.refused.insert("DELETE /conversations/p2p:me:u3");
        QCOMPARE(names(*panel.model()), (QStringList{"Ann", "Ben", "Cat"}));
        trigger(QStringLiteral("p2p:me:u3"), "delete");
        QCOMPARE(names(*panel.model()), (QStringList{"Ann", "Ben"}));
        QTRY_COMPARE(names(*panel.model()), (QStringList{"Ann", "Ben", "Cat"}));
        trigger(QStringLiteral("p2p:me:u1"), "delete");
        QCOMPARE(names(*panel.model()), (QStringList{"Ben", "Cat"}));
        QTRY_COMPARE(fake_.count("DELETE /conversations/p2p:me:u1"), 1);
        QTest::qWait(50);
        QCOMPARE(names(*panel.model()), (QStringList{"Ben", "Cat"}));
    }
};

QTEST_MAIN(TestConvPanel)
#include "test_conv_panel.moc"

// The favourites screen against a scripted server: row texts by kind, the
// empty view, and deleting through the confirmation (accepted, cancelled,
// refused by the server).

#include "pages/favorites_page.h"
#include "pages/favorites_page_model.h"
#include "platform/app_paths.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "test_conv_panel_fake.h"
#include "widgets/confirm_dialog.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace convfake;

class TestFavorites : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    FakeServer fake_;
    std::unique_ptr<ScriptedHttpServer> http_;

    static ConfirmDialog *dialog() {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *d = qobject_cast<ConfirmDialog *>(w); d && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }

    // Swipes row `row` towards the start far enough to ask.
    static void swipe(FavoritesPage &page, int row) {
        QWidget *vp = page.view()->viewport();
        const QRect r = page.view()->visualRect(page.model()->index(row));
        const QPoint from(r.right() - 10, r.center().y());
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, from - QPoint(FavoritesPage::kSwipeThreshold + 5, 0),
                         vp->mapToGlobal(from - QPoint(FavoritesPage::kSwipeThreshold + 5, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {},
                            from - QPoint(FavoritesPage::kSwipeThreshold + 5, 0));
    }

private Q_SLOTS:
    void initTestCase() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths::redirect(dir_->path());
        TokenStore::setKeychainEnabledForTests(false);
        http_ = std::make_unique<ScriptedHttpServer>(
            [this](const ScriptedHttpServer::Request &r) { return fake_.handle(r); });
        QVERIFY(http_->listen());
        AppConfig::instance().setServerUrl(QUrl(http_->baseUrl()));
        ApiClient::instance().resetForTests();
        ApiClient::timings().maxRetries = 0;
        QVERIFY(run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me"))).done);
    }
    void cleanupTestCase() { AppPaths::resetForTests(); }
    void init() { fake_ = FakeServer{}; }

    void rowTexts_data() {
        QTest::addColumn<QJsonObject>("favorite");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("text") << QJsonObject{{"id", 1},
                                             {"content", "好句子"},
                                             {"from_user_name", "小李"}}
                              << "text"
                              << "好句子"
                              << "来自 小李";
        QTest::newRow("picture") << QJsonObject{{"id", 2}, {"item_type", "image"}, {"content", "x"}}
                                 << "image"
                                 << "[图片]"
                                 << "";
        QTest::newRow("voice") << QJsonObject{{"id", 3}, {"item_type", "voice"}} << "voice"
                               << "[语音]"
                               << "";
        QTest::newRow("video") << QJsonObject{{"id", 4}, {"item_type", "video"}} << "video"
                               << "[视频]"
                               << "";
        QTest::newRow("file") << QJsonObject{{"id", 5},
                                             {"item_type", "file"},
                                             {"filename", "a.pdf"}}
                              << "file"
                              << "a.pdf"
                              << "";
        QTest::newRow("file without name")
            << QJsonObject{{"id", 6}, {"item_type", "file"}} << "file"
            << "[文件]"
            << "";
        QTest::newRow("no content") << QJsonObject{{"id", 7}} << "text"
                                    << ""
                                    << "";
    }

    void rowTexts() {
        QFETCH(QJsonObject, favorite);
        QTEST(FavoritesPageModel::kindOf(favorite), "kind");
        QTEST(FavoritesPageModel::titleOf(favorite), "title");
        QTEST(FavoritesPageModel::subtitleOf(favorite), "subtitle");
    }

    void emptyListShowsTheEmptyView() {
        FavoritesPage page(nullptr);
        QVERIFY(page.showsSpinner());
        QTRY_VERIFY(page.showsEmpty());
    }

    // A swipe asks; "删除" deletes and removes the row, "取消" keeps it, and a
    // refusal keeps it without a word.
    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("confirmed") << true << false << 1;
        QTest::newRow("cancelled") << false << false << 2;
        QTest::newRow("refused") << true << true << 2;
    }

    void deleteAsksFirst() {
        QFETCH(bool, confirm);
        QFETCH(bool, refused);
        QFETCH(int, rowsAfter);
        fake_.favorites = {QJsonObject{{"id", 11}, {"content", "一"}},
                           QJsonObject{{"id", 12}, {"content", "二"}}};
        if (refused) {
            fake_.refused.insert("DELETE /favorites/11");
        }
        FavoritesPage page(nullptr);
        page.resize(400, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(page.model()->rowCount(), 2);

        swipe(page, 0);
        // The swipe itself never removes the row.
        QCOMPARE(page.model()->rowCount(), 2);
        QTRY_VERIFY(dialog());
        ConfirmDialog *d = dialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("删除收藏"));
        QVERIFY(d->accessibleDescription().contains(
            QStringLiteral("删除后无法恢复,确认删除这条收藏吗？")));
        d->findChild<QPushButton *>(confirm ? QStringLiteral("confirmAccept")
                                            : QStringLiteral("confirmCancel"))
            ->click();
        if (confirm) {
            QTRY_COMPARE(fake_.count("DELETE /favorites/11"), 1);
        }
        QTest::qWait(50);
        QTRY_COMPARE(page.model()->rowCount(), rowsAfter);
        if (rowsAfter == 1) {
            QCOMPARE(page.model()->idAt(0), QStringLiteral("12"));
        }
    }
};

QTEST_MAIN(TestFavorites)
#include "test_favorites.moc"

#include "../integration/test_server_client.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/sticker_service.h"
#include "services/token_store.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/emoji_panel.h"
#include "widgets/emoji_panel_grid_view.h"
#include "widgets/emoji_panel_sticker_model.h"
#include "widgets/linkified_text.h"
#include "widgets/notice.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>
#include <memory>

using Reply = ScriptedHttpServer::Reply;
using Rows = QList<int>;

namespace {

QStringList emojiAt(const Rows &rows) {
    QStringList out;
    for (int r : rows) {
        out << EmojiPanel::builtInEmoji().at(r);
    }
    return out;
}

Rows range(int from, int to) {  // inclusive, either direction
    Rows out;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) {
        out << i;
    }
    return out;
}

ConfirmDialog *findDialog() {
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *d = qobject_cast<ConfirmDialog *>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

void clickCell(QAbstractItemView *view, int row, Qt::MouseButton button = Qt::LeftButton) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), button, {}, r.center());
}

// A shown panel the size the desktop composer gives it.
std::unique_ptr<EmojiPanel> openPanel() {
    auto panel = std::make_unique<EmojiPanel>();
    panel->resize(AppTheme::emojiPanel.desktopWidth, AppTheme::emojiPanel.height);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get())) {
        return nullptr;
    }
    return panel;
}

QString writePng(const QTemporaryDir &dir, const QString &name) {
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::red);
    const QString path = dir.filePath(name);
    return img.save(path) ? path : QString();
}

}  // namespace

class TestEmojiPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    QStringList picked_;  // what the picture picker hands out, in turn
    QStringList loaded_;  // URLs the picture loader was asked for
    QList<QUrl> opened_;  // what reached the system's URL opener
    LinkText::Opener previousOpener_;

    void storeStickers(const QStringList &urls) {
        Preferences::store().setValue(StickerService::kKey, urls);
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("TOVI_DATA_HOME", home_->path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        AppConfig::instance().resetForTests();
        ApiClient::instance().resetForTests();
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
        EmojiPanelGridView::timings() = EmojiPanelTimings{};
        ApiClient::timings() = ApiTimings{};
        picked_.clear();
        loaded_.clear();
        opened_.clear();
        previousOpener_ = LinkText::setOpener([this](const QUrl &u) {
            opened_ << u;
            return true;
        });
        EmojiPanel::resetHooks();
        EmojiPanel::hooks().pickPicture = [this](QPointer<QWidget>) -> QCoro::Task<QString> {
            co_return picked_.isEmpty() ? QString() : picked_.takeFirst();
        };
        EmojiPanel::hooks().loadImage = [this](QString url) -> QCoro::Task<QImage> {
            loaded_ << url;
            QImage img;
            if (!url.contains(QLatin1String("broken"))) {
                img = QImage(300, 200, QImage::Format_ARGB32);
                img.fill(Qt::blue);
            }
            co_return img;
        };
    }

    void cleanup() {
        LinkText::setOpener(std::move(previousOpener_));
        EmojiPanel::resetHooks();
        Preferences::reopen();
        qunsetenv("TOVI_DATA_HOME");
        AppPaths::resetForTests();
        home_.reset();
    }

    void builtInCells() {
        const QStringList &all = EmojiPanel::builtInEmoji();
        QCOMPARE(all.size(), 144);
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 143);
        QCOMPARE(all.at(0), QStringLiteral("😀"));
        QCOMPARE(all.at(47), QStringLiteral("\u2639\uFE0F"));
        QCOMPARE(all.at(99), QStringLiteral("\u270C\uFE0F"));
        QCOMPARE(all.at(112), QStringLiteral("\u2764\uFE0F"));
        QCOMPARE(all.at(136), all.at(138));
        QCOMPARE(all.at(143), QStringLiteral("🍌"));

        auto panel = openPanel();
        QVERIFY(panel);
        QAbstractItemModel *model = panel->emojiGrid()->model();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 144);
        // Eight to a row, square cells.
        const QRect first = panel->emojiGrid()->visualRect(model->index(0, 0));
        const QRect ninth = panel->emojiGrid()->visualRect(model->index(8, 0));
        QCOMPARE(first.width(), first.height());
        QCOMPARE(ninth.left(), first.left());
        QCOMPARE(ninth.top(), first.bottom() + 1);
        QCOMPARE(panel->emojiGrid()->visualRect(model->index(7, 0)).top(), first.top());

        // Screen readers hear each cell's emoji.
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(panel->emojiGrid());
        QVERIFY(grid);
        QCOMPARE(grid->childCount(), 144);
        for (int i : {0, 47, 143}) {
            QCOMPARE(grid->child(i)->text(QAccessible::Name), all.at(i));
        }
        // Nothing recent yet: neither the row nor its captions show.
        QVERIFY(panel->recentGrid()->isHidden());
        QVERIFY(panel->findChild<QLabel *>(QStringLiteral("recentCaption"))->isHidden());
        QVERIFY(panel->findChild<QLabel *>(QStringLiteral("allCaption"))->isHidden());
    }

    void recentOrder_data() {
        QTest::addColumn<Rows>("picks");   // built-in positions, in the order picked
        QTest::addColumn<Rows>("recent");  // built-in positions, as shown

        QTest::newRow("most recent first") << Rows{0, 1, 2} << Rows{2, 1, 0};
        QTest::newRow("picked again moves to the front") << Rows{0, 1, 2, 0} << Rows{0, 2, 1};
        QTest::newRow("the same emoji in another cell") << Rows{136, 5, 138} << Rows{136, 5};
        QTest::newRow("the 17th pushes the oldest out") << range(0, 16) << range(16, 1);
        QTest::newRow("a repeat when full drops nothing else")
            << (range(0, 15) << 3) << (Rows{3} << range(15, 4) << range(2, 0));
    }
    void recentOrder() {
        QFETCH(Rows, picks);
        QFETCH(Rows, recent);
        auto panel = openPanel();
        QVERIFY(panel);
        QSignalSpy chosen(panel.get(), &EmojiPanel::emojiChosen);
        for (int row : picks) {
            clickCell(panel->emojiGrid(), row);
        }
        QCOMPARE(chosen.size(), picks.size());
        QCOMPARE(chosen.last().at(0).toString(), EmojiPanel::builtInEmoji().at(picks.last()));
        QCOMPARE(panel->recent(), emojiAt(recent));
        QVERIFY(!panel->recentGrid()->isHidden());
        QCOMPARE(panel->recentGrid()->model()->rowCount(), recent.size());

        // Kept in the preferences store: a new panel starts with it.
        panel.reset();
        Preferences::reopen();
        QCOMPARE(Preferences::store().value(EmojiPanel::kRecentKey).toStringList(),
                 emojiAt(recent));
        auto again = openPanel();
        QVERIFY(again);
        QCOMPARE(again->recent(), emojiAt(recent));
        QVERIFY(!again->recentGrid()->isHidden());

        // Picking from the recent row counts as a pick as well.
        QSignalSpy chosenAgain(again.get(), &EmojiPanel::emojiChosen);
        clickCell(again->recentGrid(), recent.size() - 1);
        QCOMPARE(chosenAgain.size(), 1);
        QCOMPARE(again->recent().first(), EmojiPanel::builtInEmoji().at(recent.last()));
    }

    void storedRecentIsCleaned() {
        QStringList stored = emojiAt(range(0, 19));
        stored.insert(1, stored.at(0));
        Preferences::store().setValue(EmojiPanel::kRecentKey, stored);
        auto panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->recent(), emojiAt(range(0, 15)));
    }

    void keyboard() {
        Preferences::store().setValue(EmojiPanel::kRecentKey, emojiAt(Rows{20, 21, 22}));
        auto panel = openPanel();
        QVERIFY(panel);
        QSignalSpy chosen(panel.get(), &EmojiPanel::emojiChosen);
        EmojiPanelGridView *all = panel->emojiGrid();
        all->setFocus();
        all->setCurrentIndex(all->model()->index(0, 0));
        QTest::keyClick(all, Qt::Key_Right);
        QTest::keyClick(all, Qt::Key_Down);
        QTest::keyClick(all, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), EmojiPanel::builtInEmoji().at(9));

        // Up from the first row of all emoji goes to the recent row, same column.
        all->setCurrentIndex(all->model()->index(2, 0));
        QTest::keyClick(all, Qt::Key_Up);
        QVERIFY(panel->recentGrid()->hasFocus());
        QCOMPARE(panel->recentGrid()->currentIndex().row(), 2);
        QTest::keyClick(panel->recentGrid(), Qt::Key_Down);
        QVERIFY(all->hasFocus());
        QCOMPARE(all->currentIndex().row(), 2);

        // Scrolled into view when the cursor goes far down.
        for (int i = 0; i < 17; ++i) {
            QTest::keyClick(all, Qt::Key_Down);
        }
        QCOMPARE(all->currentIndex().row(), 138);
        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("emojiScroll"));
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QTest::keyClick(all, Qt::Key_Enter);
        QCOMPARE(chosen.last().at(0).toString(), EmojiPanel::builtInEmoji().at(138));
    }

    void backspaceKey() {
        auto panel = openPanel();
        QVERIFY(panel);
        QSignalSpy spy(panel.get(), &EmojiPanel::backspaceRequested);
        auto *key = panel->findChild<QToolButton *>(QStringLiteral("emojiBackspace"));
        QVERIFY(key && key->isVisible());
        QVERIFY(!key->accessibleName().isEmpty());
        QTest::mouseClick(key, Qt::LeftButton);
        key->setFocus();
        QTest::keyClick(key, Qt::Key_Space);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(panel->recent(), QStringList());  // backspace is not an emoji
    }

    // The backspace key sits beside the cells: no cell that shows lies under it,
    // at the top of a page or scrolled to its end.
    void backspaceCoversNoCell_data() {
        QTest::addColumn<int>("page");  // 0 emoji, 1 stickers
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("emoji, at the top") << 0 << false;
        QTest::newRow("emoji, at the end") << 0 << true;
        QTest::newRow("stickers, at the top") << 1 << false;
        QTest::newRow("stickers, at the end") << 1 << true;
    }
    void backspaceCoversNoCell() {
        QFETCH(int, page);
        QFETCH(bool, atEnd);
        Preferences::store().setValue(EmojiPanel::kRecentKey, emojiAt(Rows{1, 2, 3}));
        QStringList many;
        for (int i = 0; i < 24; ++i) {
            many << QStringLiteral("/uploads/s/%1.png").arg(i);
        }
        storeStickers(many);
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(page);
        QTRY_COMPARE(panel->stickers().size(), many.size());
        auto *key = panel->findChild<QToolButton *>(QStringLiteral("emojiBackspace"));
        QVERIFY(key->isVisible());
        QList<EmojiPanelGridView *> grids{panel->stickerGrid()};
        QScrollBar *bar = panel->stickerGrid()->verticalScrollBar();
        if (page == 0) {
            grids = {panel->recentGrid(), panel->emojiGrid()};
            bar =
                panel->findChild<QScrollArea *>(QStringLiteral("emojiScroll"))->verticalScrollBar();
        }
        QVERIFY(bar->maximum() > 0);
        bar->setValue(atEnd ? bar->maximum() : 0);
        QApplication::processEvents();
        const QRect keyRect = key->geometry();
        int shown = 0;
        for (EmojiPanelGridView *grid : grids) {
            // Only what the page's viewport lets through is seen.
            QWidget *clip =
                page == 0
                    ? panel->findChild<QScrollArea *>(QStringLiteral("emojiScroll"))->viewport()
                    : grid->viewport();
            const QRect seen(clip->mapTo(panel.get(), QPoint(0, 0)), clip->size());
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                const QRect cell = grid->visualRect(grid->model()->index(row, 0));
                const QRect inPanel(grid->viewport()->mapTo(panel.get(), cell.topLeft()),
                                    cell.size());
                const QRect visible = inPanel.intersected(seen);
                if (visible.isEmpty()) {
                    continue;
                }
                ++shown;
                QVERIFY2(!visible.intersects(keyRect), qPrintable(QString::number(row)));
            }
        }
        QVERIFY(shown > 0);
    }

    // Picking shows the recent row above the grid; the grid stays where it
    // was, so the cell under the pointer is still the one picked.
    void gridStaysUnderThePointer_data() {
        QTest::addColumn<Rows>("picks");
        QTest::newRow("first pick: the row appears") << Rows{17};
        QTest::newRow("ninth pick: the row wraps") << range(16, 24);
    }
    void gridStaysUnderThePointer() {
        QFETCH(Rows, picks);
        auto panel = openPanel();
        QVERIFY(panel);
        EmojiPanelGridView *grid = panel->emojiGrid();
        for (int row : picks) {
            const QModelIndex index = grid->model()->index(row, 0);
            const QPoint pointer =
                grid->viewport()->mapTo(panel.get(), grid->visualRect(index).center());
            clickCell(grid, row);
            QTest::qWait(20);  // any layout the pick set off
            const QPoint under = grid->viewport()->mapFrom(panel.get(), pointer);
            QCOMPARE(grid->indexAt(under), index);
            QCOMPARE(grid->viewport()->mapTo(panel.get(), grid->visualRect(index).center()),
                     pointer);
        }
        QCOMPARE(panel->recent().size(), picks.size());
        QVERIFY(!panel->recentGrid()->isHidden());
    }

    void escapeAsksToClose_data() {
        QTest::addColumn<QString>("focus");  // object name of the widget with focus
        QTest::newRow("emoji grid") << "emojiGrid";
        QTest::newRow("tabs") << "emojiTabs";
        QTest::newRow("backspace key") << "emojiBackspace";
        QTest::newRow("sticker grid") << "stickerGrid";
    }
    void escapeAsksToClose() {
        QFETCH(QString, focus);
        auto panel = openPanel();
        QVERIFY(panel);
        if (focus == u"stickerGrid") {
            panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        }
        auto *w = panel->findChild<QWidget *>(focus);
        QVERIFY(w);
        w->setFocus();
        QSignalSpy close(panel.get(), &EmojiPanel::closeRequested);
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(close.size(), 1);
    }

    void stickerGrid_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("none: only the add cell") << QStringList{};
        QTest::newRow("two") << QStringList{QStringLiteral("/uploads/s/b.png"),
                                            QStringLiteral("https://cdn.example/a.gif")};
    }
    void stickerGrid() {
        QFETCH(QStringList, stored);
        AppConfig::instance().setServerUrl(QUrl(QStringLiteral("https://im.example")));
        storeStickers(stored);
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        EmojiPanelGridView *grid = panel->stickerGrid();
        QVERIFY(grid->isVisible());
        QAbstractItemModelTester tester(grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(panel->stickers(), stored);
        QCOMPARE(grid->model()->rowCount(), stored.size() + 1);
        const QModelIndex add = grid->model()->index(int(stored.size()), 0);
        QCOMPARE(add.data(EmojiPanelStickerModel::KindRole).toInt(),
                 int(EmojiPanelStickerModel::Kind::add));
        QVERIFY(!add.data(Qt::AccessibleTextRole).toString().isEmpty());

        // Four to a row.
        if (!stored.isEmpty()) {
            const QRect cell = grid->visualRect(grid->model()->index(0, 0));
            QCOMPARE(cell.width(), grid->viewport()->width() / 4);
            // Pictures come through the media base; the stored URL is what is sent.
            QTRY_COMPARE(loaded_.size(), stored.size());
            QVERIFY(loaded_.contains(QStringLiteral("https://im.example/uploads/s/b.png")));
            QSignalSpy chosen(panel.get(), &EmojiPanel::stickerChosen);
            clickCell(grid, 0);
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen.at(0).at(0).toString(), stored.at(0));
        }
    }

    // Pictures come from the media server through the shared image cache.
    void stickerPictures() {
        QImage png(300, 200, QImage::Format_ARGB32);
        png.fill(Qt::blue);
        QByteArray pngBytes;
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &req) {
            if (req.path() == "/uploads/s/ok.png") {
                Reply r = Reply::json(200, pngBytes);
                r.contentType = "image/png";
                return r;
            }
            return Reply::json(404, "{}");
        });
        QVERIFY(server.listen());
        AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
        ImageCache::instance().setDiskFolderForTests(home_->filePath(QStringLiteral("images")));
        ImageCache::instance().clearMemory();
        EmojiPanel::resetHooks();
        EmojiPanel::hooks().pickPicture = [](QPointer<QWidget>) -> QCoro::Task<QString> {
            co_return QString();
        };

        storeStickers({QStringLiteral("/uploads/s/ok.png"), QStringLiteral("/uploads/s/gone.png")});
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        QAbstractItemModel *model = panel->stickerGrid()->model();
        using M = EmojiPanelStickerModel;
        QTRY_COMPARE(model->index(0, 0).data(M::StateRole).toInt(), int(M::ImageState::ready));
        QTRY_COMPARE(model->index(1, 0).data(M::StateRole).toInt(), int(M::ImageState::broken));
        // Kept near the cell's size, not at full size.
        const QImage kept = model->index(0, 0).data(Qt::DecorationRole).value<QImage>();
        QVERIFY(kept.height() <= 2 * panel->stickerGrid()->cellSide());
        // A broken sticker can still be sent, under its stored URL.
        QSignalSpy chosen(panel.get(), &EmojiPanel::stickerChosen);
        clickCell(panel->stickerGrid(), 1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("/uploads/s/gone.png"));
        QVERIFY(!panel->grab().isNull());
    }

    // Long press, right click or Delete ask first; only "删除" removes.
    void removeSticker_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");  // the dialog button pressed
        QTest::addColumn<QStringList>("stickers");
        const QString a = QStringLiteral("/uploads/s/a.png");
        const QString b = QStringLiteral("/uploads/s/b.png");
        QTest::newRow("long press, delete") << "long press"
                                            << "confirmAccept" << QStringList{b};
        QTest::newRow("right click, delete") << "right click"
                                             << "confirmAccept" << QStringList{b};
        QTest::newRow("Delete key, delete") << "delete key"
                                            << "confirmAccept" << QStringList{b};
        QTest::newRow("cancel") << "right click"
                                << "confirmCancel" << QStringList{a, b};
        QTest::newRow("dialog closed") << "long press"
                                       << "" << QStringList{a, b};
    }
    void removeSticker() {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(QStringList, stickers);
        EmojiPanelGridView::timings().longPressMs = 30;
        storeStickers({QStringLiteral("/uploads/s/a.png"), QStringLiteral("/uploads/s/b.png")});
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        EmojiPanelGridView *grid = panel->stickerGrid();
        QTRY_COMPARE(grid->model()->rowCount(), 3);
        QSignalSpy chosen(panel.get(), &EmojiPanel::stickerChosen);
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        if (how == u"long press") {
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, at);
            QTRY_VERIFY(findDialog());
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        } else if (how == u"right click") {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
            QApplication::sendEvent(grid->viewport(), &menu);
        } else {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, Qt::Key_Delete);
        }
        QTRY_VERIFY(findDialog());
        ConfirmDialog *dialog = findDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("删除该表情？"));
        if (answer.isEmpty()) {
            dialog->close();
        } else {
            auto *button = dialog->findChild<QPushButton *>(answer);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(!findDialog());
        QTRY_COMPARE(panel->stickers(), stickers);
        QCOMPARE(Preferences::store().value(StickerService::kKey).toStringList(), stickers);
        QCOMPARE(grid->model()->rowCount(), stickers.size() + 1);
        QCOMPARE(chosen.size(), 0);  // asking to remove does not send it
    }

    // The add cell has nothing to remove.
    void addCellIsNotRemovable() {
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        EmojiPanelGridView *grid = panel->stickerGrid();
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::qWait(20);
        QVERIFY(!findDialog());
    }

    void addSticker_data() {
        QTest::addColumn<QList<QByteArray>>("answers");  // one upload answer per add
        QTest::addColumn<QStringList>("stickers");       // afterwards
        QTest::addColumn<QString>("notice");             // the notice shown at the end, if any
        const QByteArray a = "{\"code\":0,\"data\":{\"url\":\"/uploads/s/a.png\"}}";
        const QByteArray b = "{\"code\":0,\"data\":{\"url\":\"/uploads/s/b.png\"}}";
        QTest::newRow("added at the front")
            << QList<QByteArray>{a, b}
            << QStringList{QStringLiteral("/uploads/s/b.png"), QStringLiteral("/uploads/s/a.png")}
            << QString();
        QTest::newRow("the same picture again is ignored")
            << QList<QByteArray>{a, a} << QStringList{QStringLiteral("/uploads/s/a.png")}
            << QString();
        QTest::newRow("no URL in the answer") << QList<QByteArray>{"{\"code\":0,\"data\":{}}"}
                                              << QStringList{} << QStringLiteral("上传失败");
        QTest::newRow("refused") << QList<QByteArray>{"{\"code\":4001,\"msg\":\"文件太大\"}"}
                                 << QStringList{} << QStringLiteral("添加失败：文件太大");
    }
    void addSticker() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QStringList, stickers);
        QFETCH(QString, notice);
        QTemporaryDir files;
        int served = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) {
            return Reply::json(200, answers.value(served++));
        });
        QVERIFY(server.listen());
        AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
        ApiClient::instance().resetForTests();

        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        EmojiPanelGridView *grid = panel->stickerGrid();
        for (int i = 0; i < answers.size(); ++i) {
            picked_ << writePng(files, QStringLiteral("p%1.png").arg(i));
            clickCell(grid, grid->model()->rowCount() - 1);  // the add cell
            QTRY_COMPARE(served, i + 1);
            QTRY_VERIFY(!panel->isUploading());
        }
        QCOMPARE(panel->stickers(), stickers);
        QCOMPARE(grid->model()->rowCount(), stickers.size() + 1);
        QCOMPARE(Preferences::store().value(StickerService::kKey).toStringList(), stickers);
        Notice *shown = Notice::current(panel.get());
        QCOMPARE(shown ? shown->text() : QString(), notice);
    }

    // The whole path on the dev server: pick, upload, list, picture URL.
    void addStickerOnDevServer() {
#ifdef TOVI_DEVSERVER_PATH
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        AppConfig::instance().setServerUrl(server.baseUrl());
        ApiClient::instance().resetForTests();
        ServerTestUser me(server, QStringLiteral("13200000031"));
        QVERIFY(!me.token.isEmpty());
        startDetached(TokenStore::save(me.token, me.id));
        QTRY_VERIFY(TokenStore::signedIn());

        // The picture is fetched for real this time.
        ImageCache::instance().setDiskFolderForTests(home_->filePath(QStringLiteral("images")));
        ImageCache::instance().clearMemory();
        EmojiPanel::hooks().loadImage = [this](QString url) -> QCoro::Task<QImage> {
            loaded_ << url;
            co_return co_await ImageCache::instance().load(std::move(url));
        };
        QTemporaryDir files;
        picked_ << writePng(files, QStringLiteral("贴纸.png"));
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        clickCell(panel->stickerGrid(), 0);
        QTRY_COMPARE(panel->stickers().size(), 1);
        QTRY_VERIFY(!panel->isUploading());
        const QString stored = panel->stickers().first();
        QVERIFY2(stored.startsWith(QLatin1String("/uploads/image/")), qPrintable(stored));
        QVERIFY(!Notice::current(panel.get()));
        QTRY_COMPARE(loaded_, QStringList{server.baseUrl().toString() + stored});
        using M = EmojiPanelStickerModel;
        QTRY_COMPARE(panel->stickerGrid()->model()->index(0, 0).data(M::StateRole).toInt(),
                     int(M::ImageState::ready));
        startDetached(TokenStore::clear());
        QTRY_VERIFY(!TokenStore::signedIn());
#else
        QSKIP("the dev server is not built");
#endif
    }

    void addStickerNothingPicked() {
        int served = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &) {
            ++served;
            return Reply::json(200, "{\"code\":0,\"data\":{\"url\":\"/uploads/x.png\"}}");
        });
        QVERIFY(server.listen());
        AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
        ApiClient::instance().resetForTests();
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        clickCell(panel->stickerGrid(), 0);
        QTest::qWait(50);
        QCOMPARE(served, 0);
        QVERIFY(!panel->isUploading());
        QCOMPARE(panel->stickers(), QStringList());
    }

    // While a picture uploads the add cell spins and ignores clicks; closing
    // the panel meanwhile is safe.
    void uploadInProgress() {
        ApiClient::timings().receiveTimeoutMs = 100;
        ApiClient::timings().maxRetries = 0;
        QTemporaryDir files;
        ScriptedHttpServer server(
            [](const ScriptedHttpServer::Request &) { return Reply::hang(); });
        QVERIFY(server.listen());
        AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
        ApiClient::instance().resetForTests();
        auto panel = openPanel();
        QVERIFY(panel);
        panel->findChild<QTabBar *>(QStringLiteral("emojiTabs"))->setCurrentIndex(1);
        picked_ << writePng(files, QStringLiteral("a.png"))
                << writePng(files, QStringLiteral("b.png"));
        EmojiPanelGridView *grid = panel->stickerGrid();
        clickCell(grid, 0);
        QTRY_VERIFY(panel->isUploading());
        QTRY_COMPARE(server.requests().size(), 1);
        const QModelIndex add = grid->model()->index(0, 0);
        QVERIFY(add.data(EmojiPanelStickerModel::UploadingRole).toBool());
        clickCell(grid, 0);
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(picked_.size(), 1);  // the picker did not even open
        QVERIFY(!panel->grab().isNull());
        panel.reset();
        // The upload fails after the panel has gone (the server stays silent).
        QTest::qWait(ApiClient::timings().receiveTimeoutMs * 3);
        QCOMPARE(Preferences::store().value(StickerService::kKey).toStringList(), QStringList());
    }

    // The link text of the bubbles.
    void linksOpenTrimmed() {
        LinkifiedText text(QStringLiteral("官网www.tovi.cn。还有(http://a.cn/x)"),
                           AppTheme::light.bodyLarge, true);
        const auto &runs = text.runs();
        QCOMPARE(runs.size(), 5);
        QVERIFY(runs.at(1).isLink && runs.at(3).isLink);
        Q_EMIT text.linkActivated(QStringLiteral("1"));
        Q_EMIT text.linkActivated(QStringLiteral("3"));
        // Plain pieces and unknown anchors open nothing.
        Q_EMIT text.linkActivated(QStringLiteral("0"));
        Q_EMIT text.linkActivated(QStringLiteral("javascript:alert(1)"));
        Q_EMIT text.linkActivated(QStringLiteral("file:///etc/passwd"));
        QCOMPARE(opened_.size(), 2);
        QCOMPARE(opened_.at(0), QUrl(QStringLiteral("https://www.tovi.cn")));
        QCOMPARE(opened_.at(1), QUrl(QStringLiteral("http://a.cn/x")));
        QCOMPARE(text.accessibleName(), text.messageText());
        QVERIFY(text.textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!text.openExternalLinks());
    }

    // Message text is shown as written, never read as markup.
    void markupStaysText() {
        const QString raw =
            QStringLiteral("<b>粗</b> &amp; <a href=\"file:///x\">点</a>\n第二行  两个空格");
        LinkifiedText text(raw, AppTheme::light.bodyLarge, false);
        QTextDocument doc;
        doc.setHtml(text.text());
        QCOMPARE(doc.toPlainText()
                     .replace(QChar::ParagraphSeparator, u'\n')
                     .replace(QChar::LineSeparator, u'\n'),
                 raw);
        QVERIFY(!(text.textInteractionFlags() & Qt::TextSelectableByMouse));
        QVERIFY(text.textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
        QCOMPARE(text.runs().size(), 1);
        text.setMessageText(QStringLiteral("HTTP://A.CN"));
        QCOMPARE(text.runs().size(), 1);
        QVERIFY(text.runs().first().isLink);
        QVERIFY(text.text().contains(AppTheme::linkColor.name()));
    }
};

QTEST_MAIN(TestEmojiPanel)
#include "test_emoji_panel.moc"

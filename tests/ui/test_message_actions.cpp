// Message actions of the open chat against the dev server: forwarding a
// selection, the forward dialog, the list preview after deletions, saving a
// picture, and the multi-select bar.

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/message_actions_controller.h"
#include "services/upload_service.h"
#include "state/conversation_state.h"
#include "test_composer_fixture.h"
#include "theme/app_style.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/forward_picker_dialog.h"
#include "widgets/notice.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace composer_test;

namespace {

Message msg(const QString &id, const QString &kind, const QString &content) {
    Message m;
    m.id = id;
    m.kind = kind;
    m.content = content;
    return m;
}

ConversationItem conv(const QString &key, const QString &kind, const QString &name,
                      const QString &peer = {}, const QString &group = {}) {
    ConversationItem c;
    c.id = key;
    c.kind = kind;
    c.name = name;
    if (!peer.isEmpty()) {
        c.peerId = peer;
    }
    if (!group.isEmpty()) {
        c.groupId = group;
    }
    return c;
}

QStringList contents(const QList<QJsonObject> &page) {
    QStringList out;
    for (const QJsonObject &m : page) {
        out << text(m, "msg_type") + QStringLiteral(":") + text(m, "content");
    }
    return out;
}

}  // namespace

class TestMessageActions : public QObject {
    Q_OBJECT

    Fixture fx_;
    User alice_, bob_, carol_;
    QString groupId_;
    QTemporaryDir files_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fx_.start(), qPrintable(fx_.server->errorString()));
        alice_ = fx_.signUp(QStringLiteral("Alice"));
        bob_ = fx_.signUp(QStringLiteral("Bobby"));
        carol_ = fx_.signUp(QStringLiteral("Carol"));
        fx_.befriend(alice_, bob_);
        fx_.as(alice_);
        const QJsonObject g =
            await(GroupService::create(QStringLiteral("小组"), QStringList{bob_.id, carol_.id}));
        groupId_ = text(g, "id");
        QVERIFY(!groupId_.isEmpty());
        Notice::timings().desktopMs = 60000;
    }

    void init() { fx_.as(alice_); }

    // Recalled, system and voice messages stay behind; the rest reach every chat.
    void forwardSkipsAndReachesEveryChat() {
        ConversationItem here = conv(QStringLiteral("p2p:") + bob_.id, "p2p", "Bobby", bob_.id);
        DesktopChatArea area(here);
        DesktopChatAreaView view(&area);
        MessageActionsController *actions = view.actions();
        Message recalled = msg("r1", "text", "已撤回的");
        recalled.recalled = true;
        Message card = msg("c1", "card", "Carol");
        card.meta = QJsonObject{{"user_id", carol_.id}, {"nickname", "Carol"}};
        const QList<Message> chosen{msg("t1", "text", "转发一"), recalled,
                                    msg("s1", "system", "系统"), msg("v1", "voice", ""), card};
        const QList<ConversationItem> targets{
            here, conv(QStringLiteral("group:") + groupId_, "group", "小组", {}, groupId_)};
        QSignalSpy done(actions, &MessageActionsController::forwardDone);
        await(actions->executeForward(chosen, targets));
        QCOMPARE(done.count(), 1);
        QVERIFY(Notice::current(&view));
        QCOMPARE(Notice::current(&view)->text(), QStringLiteral("已转发"));
        QCOMPARE(contents(fx_.p2pHistory(alice_, bob_).mid(0, 2)),
                 (QStringList{"card:Carol", "text:转发一"}));
        const auto groupPage = fx_.groupHistory(alice_, groupId_);
        QCOMPARE(contents(groupPage.mid(0, 2)), (QStringList{"card:Carol", "text:转发一"}));
        QCOMPARE(text(groupPage.first().value("meta").toObject(), "user_id"), carol_.id);
    }

    void forwardDialog() {
        const QList<ConversationItem> items{
            conv("p2p:1", "p2p", "张三", "1"), conv("official:1", "official", "汀语团队"),
            conv("group:2", "group", "李四的群", {}, "2"), conv("p2p:3", "p2p", "Tom", "3")};
        ForwardPickerDialog dialog(items, 3);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("转发给 3 条消息"));
        QCOMPARE(dialog.shown().size(), 3);  // no official accounts
        QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("请选择转发对象"));
        QSignalSpy chosen(&dialog, &ForwardPickerDialog::targetsChosen);
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        QCOMPARE(chosen.count(), 0);
        QVERIFY(Notice::current(&dialog));
        QCOMPARE(Notice::current(&dialog)->text(), QStringLiteral("请先勾选转发对象"));

        dialog.searchField()->setText(QStringLiteral("zs"));
        QCOMPARE(dialog.shown().size(), 1);
        QCOMPARE(dialog.shown().first().name, QStringLiteral("张三"));
        QListView *list = dialog.list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        dialog.searchField()->setText(QStringLiteral("tom"));
        dialog.toggleRow(0);
        dialog.searchField()->clear();
        QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("已选 2 个"));
        QCOMPARE(dialog.sendButton()->text(), QStringLiteral("发送 (2)"));
        QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        const auto targets = chosen.first().first().value<QList<ConversationItem>>();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0).name, QStringLiteral("张三"));  // list order
        QCOMPARE(targets.at(1).name, QStringLiteral("Tom"));
        QCOMPARE(ForwardPickerDialog(items, 1).windowTitle(), QStringLiteral("转发给"));
    }

    // Deleting the newest message moves the list preview back; an older one leaves it.
    void deletionFixesThePreview() {
        fx_.as(bob_);
        for (const char *t : {"一", "二", "三", "四"}) {
            await(MessageService::send(QString::fromUtf8(t), QStringLiteral("text"), alice_.id));
            QVERIFY(fx_.server->advanceClock(1100));
        }
        fx_.as(alice_);
        ConversationState state;
        await(state.refresh());
        const QString key = [&] {
            for (const ConversationItem &c : state.items()) {
                if (c.peerId.value_or(QString()) == bob_.id) {
                    return c.id;
                }
            }
            return QString();
        }();
        QVERIFY(!key.isEmpty());
        QCOMPARE(state.find(key)->lastMessage.value_or(QString()), QStringLiteral("四"));
        ConversationItem item = *state.find(key);
        DesktopChatArea area(item, &state);
        DesktopChatAreaView view(&area);
        await(area.loadHistory());
        QCOMPARE(area.messages().first().content.value_or(QString()), QStringLiteral("四"));
        const QString newest = area.messages().at(0).id;
        const QString older = area.messages().at(2).id;  // "二"

        await(view.actions()->trigger(QStringLiteral("delete"), older));
        QCOMPARE(area.indexOfMessage(older), -1);
        QCOMPARE(state.find(key)->lastMessage.value_or(QString()), QStringLiteral("四"));

        await(view.actions()->trigger(QStringLiteral("delete"), newest));
        QCOMPARE(area.indexOfMessage(newest), -1);
        QCOMPARE(state.find(key)->lastMessage.value_or(QString()), QStringLiteral("三"));
        QVERIFY(LocalDB::instance().deletedMessageIds(key).contains(newest));
        QVERIFY(!Notice::current(&view));
    }

    // A group message deleted for everyone reads red in the menu and goes only
    // after the confirm dialog says so.
    void groupDeleteIsRedAndAsks_data() {
        QTest::addColumn<QString>("answer");  // the dialog button pressed, empty: closed
        QTest::addColumn<bool>("deleted");
        QTest::newRow("confirmed") << "confirmAccept" << true;
        QTest::newRow("cancelled") << "confirmCancel" << false;
        QTest::newRow("dialog closed") << "" << false;
    }
    void groupDeleteIsRedAndAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        fx_.as(bob_);
        SendOptions opts;
        opts.toGroup = true;
        const QString id = text(await(MessageService::send(QStringLiteral("大家好"),
                                                           QStringLiteral("text"), groupId_, opts)),
                                "id");
        QVERIFY(!id.isEmpty());
        fx_.as(alice_);
        DesktopChatArea area(
            conv(QStringLiteral("group:") + groupId_, "group", "小组", {}, groupId_));
        DesktopChatAreaView view(&area);
        view.resize(600, 500);
        view.show();
        await(area.loadSenderInfo());
        await(area.loadHistory());
        QVERIFY(area.indexOfMessage(id) >= 0);

        std::unique_ptr<QMenu> menu(view.actions()->showMsgContextMenu(id, QPoint(), false));
        QVERIFY(menu);
        QAction *remove = nullptr;
        QAction *quote = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->data().toString() == u"admin_delete") {
                remove = a;
            } else if (a->data().toString() == u"quote") {
                quote = a;
            }
        }
        QVERIFY(remove && quote);
        QCOMPARE(remove->text(), QStringLiteral("删除消息"));
        // Drawn as the real window draws it: under the application's style sheet.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(AppStyle::styleSheet());
        menu->ensurePolished();
        menu->adjustSize();
        const QImage shot = menu->grab().toImage();
        qApp->setStyleSheet(sheet);
        const auto redPixels = [&](const QRect &r) {
            int n = 0;
            const qreal dpr = shot.devicePixelRatio();
            for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y) {
                for (int x = int(r.left() * dpr); x < int(r.right() * dpr); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    n += c.red() > 200 && c.green() < 140 && c.blue() < 140;
                }
            }
            return n;
        };
        QVERIFY(redPixels(menu->actionGeometry(remove)) > 0);
        QCOMPARE(redPixels(menu->actionGeometry(quote)), 0);
        menu.reset();

        bool finished = false;
        auto run = [](MessageActionsController *a, QString id, bool *done) -> QCoro::Task<> {
            QString value = QStringLiteral("admin_delete");
            co_await a->trigger(std::move(value), std::move(id));
            *done = true;
        };
        startDetached(run(view.actions(), id, &finished), "[test] ");
        ConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = view.window()->findChild<ConfirmDialog *>()) != nullptr);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("confirmText"))->text(),
                 QStringLiteral("删除后所有成员都将看不到这条消息"));
        QVERIFY(!finished);
        QVERIFY(area.indexOfMessage(id) >= 0);  // nothing happens before the answer
        if (answer.isEmpty()) {
            dialog->close();
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton *>(answer), Qt::LeftButton);
        }
        QTRY_VERIFY(finished);
        QCOMPARE(area.indexOfMessage(id) < 0, deleted);
        const auto page = fx_.groupHistory(bob_, groupId_);
        const bool onServer = std::any_of(
            page.cbegin(), page.cend(), [&](const QJsonObject &m) { return text(m, "id") == id; });
        QCOMPARE(onServer, !deleted);
        QVERIFY(!Notice::current(&view) ||
                !Notice::current(&view)->text().startsWith(QStringLiteral("删除失败")));
    }

    void failedDeleteAndRecallNotices() {
        ConversationItem here = conv(QStringLiteral("p2p:") + bob_.id, "p2p", "Bobby", bob_.id);
        DesktopChatArea area(here);
        DesktopChatAreaView view(&area);
        view.show();
        Message ghost = msg("987654321", "text", "不存在");
        ghost.fromUser = alice_.id;
        ghost.createdAt = QDateTime::currentMSecsSinceEpoch();
        area.insertPending(ghost);
        await(view.actions()->trigger(QStringLiteral("recall"), ghost.id));
        QVERIFY(Notice::current(&view)->text().startsWith(QStringLiteral("撤回失败: ")));
        await(view.actions()->trigger(QStringLiteral("delete_both"), ghost.id));
        QVERIFY(Notice::current(&view)->text().startsWith(QStringLiteral("删除失败: ")));
        QCOMPARE(area.indexOfMessage(ghost.id), 0);  // still listed
    }

    void savePictureAndCopyFailure() {
        QImage img(6, 6, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        const QString src = files_.filePath(QStringLiteral("up.png"));
        QVERIFY(img.save(src));
        const QString url = await(UploadService::upload(QStringLiteral("image"), src));
        QVERIFY(!url.isEmpty());

        ConversationItem here = conv(QStringLiteral("p2p:") + bob_.id, "p2p", "Bobby", bob_.id);
        DesktopChatArea area(here);
        DesktopChatAreaView view(&area);
        view.show();
        Message pic = msg("p1", "image", "");
        pic.mediaUrl = url;
        area.insertPending(pic);
        QString suggested;
        const QString dest = files_.filePath(QStringLiteral("saved.png"));
        view.actions()->savePathForTests = [&](const QString &s) {
            suggested = s;
            return dest;
        };
        await(view.actions()->trigger(QStringLiteral("save_image"), pic.id));
        QVERIFY(!suggested.contains(u'/'));
        QVERIFY(suggested.endsWith(QStringLiteral(".png")));
        QFile saved(dest);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QFile original(src);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), original.readAll());
        QCOMPARE(Notice::current(&view)->text(), QStringLiteral("已保存: ") + dest);

        // A media reference that is not http(s) never reads a local file.
        Message local = msg("p2", "image", "");
        local.mediaUrl = QUrl::fromLocalFile(src).toString();
        area.insertPending(local);
        await(view.actions()->trigger(QStringLiteral("copy_image"), local.id));
        QVERIFY(Notice::current(&view)->text().startsWith(QStringLiteral("复制失败: ")));
    }

    void multiSelectBar() {
        ConversationItem here = conv(QStringLiteral("p2p:") + bob_.id, "p2p", "Bobby", bob_.id);
        DesktopChatArea area(here);
        DesktopChatAreaView view(&area);
        view.show();
        area.insertPending(msg("a", "text", "甲"));
        area.insertPending(msg("b", "text", "乙"));
        MessageActionsController *a = view.actions();
        await(a->trigger(QStringLiteral("multiselect"), QStringLiteral("a")));
        QVERIFY(a->selecting());
        QVERIFY(a->selectionBar()->isVisible());
        QCOMPARE(a->selectionLabel()->text(), QStringLiteral("已选 1 条"));
        a->toggleSelected(QStringLiteral("a"), false);
        QVERIFY(!a->selectionForward()->isEnabled());
        QTest::mouseClick(a->selectionCancel(), Qt::LeftButton);
        QVERIFY(!a->selecting());
        QVERIFY(!a->selectionBar()->isVisible());
    }
};

QTEST_MAIN(TestMessageActions)
#include "test_message_actions.moc"

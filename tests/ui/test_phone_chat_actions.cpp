// The phone chat's message actions against the dev server: the long-press
// sheet, answering with a quote, @-mentions, multi-select deletion,
// forwarding with its summary, and the readers sheet.

#include "models/quote_record.h"
#include "pages/chat_page.h"
#include "pages/desktop/desktop_chat_area.h"
#include "state/chat_session.h"
#include "state/conversation_state.h"
#include "test_composer_fixture.h"
#include "utils/async.h"
#include "widgets/action_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/emoji_panel.h"
#include "widgets/mention_picker.h"
#include "widgets/notice.h"
#include "widgets/phone_chat_input.h"
#include "widgets/phone_forward_sheet.h"
#include "widgets/phone_readers_sheet.h"
#include "widgets/quote_bar.h"
#include "widgets/timeline_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace composer_test;

namespace {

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

QString noticeOn(QWidget *w) {
    Notice *n = Notice::current(w);
    return n ? n->text() : QString();
}

// Pictures for review when TOVI_SHOT_DIR names a folder.
void shot(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("TOVI_SHOT_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
}

}  // namespace

class TestPhoneChatActions : public QObject {
    Q_OBJECT

    Fixture fx_;
    User alice_, bob_, carol_;
    QString groupId_;

    ConversationItem p2pWithBob() const {
        return conv(QStringLiteral("p2p:") + bob_.id, "p2p", "Bobby", bob_.id);
    }
    ConversationItem group() const {
        return conv(QStringLiteral("group:") + groupId_, "group", "小组", {}, groupId_);
    }

    std::unique_ptr<ChatPage> page(const ConversationItem &item,
                                   ConversationState *state = nullptr) {
        auto p = std::make_unique<ChatPage>(item, nullptr, state, nullptr);
        p->resize(390, 760);
        p->show();
        p->activateWindow();
        if (!QTest::qWaitForWindowActive(p.get())) {
            qWarning("the page did not become active");
        }
        // The opening's own load first, then the newest page once more.
        if (!QTest::qWaitFor([&] { return !p->area()->loading(); })) {
            qWarning("the chat kept loading");
        }
        await(p->area()->loadHistory());
        return p;
    }

    QString sendAs(const User &u, const QString &text, bool toGroup) {
        fx_.as(u);
        SendOptions opts;
        opts.toGroup = toGroup;
        const QString to = toGroup ? groupId_ : (u.id == alice_.id ? bob_.id : alice_.id);
        QString id = composer_test::text(
            await(MessageService::send(text, QStringLiteral("text"), to, opts)), "id");
        fx_.as(alice_);
        // Each message a second apart, as a person types them.
        fx_.server->advanceClock(1100);
        return id;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fx_.start(), qPrintable(fx_.server->errorString()));
        alice_ = fx_.signUp(QStringLiteral("Alice"));
        bob_ = fx_.signUp(QStringLiteral("Bobby"));
        carol_ = fx_.signUp(QStringLiteral("张卡罗"));
        fx_.befriend(alice_, bob_);
        fx_.as(alice_);
        groupId_ = text(
            await(GroupService::create(QStringLiteral("小组"), QStringList{bob_.id, carol_.id})),
            "id");
        QVERIFY(!groupId_.isEmpty());
        Notice::timings().phoneMs = 60000;
    }

    void init() { fx_.as(alice_); }

    // Holding a message opens its sheet; letting go is not also a tap, and
    // "回复" quotes it: the next text carries the quote and the bar goes.
    void longPressThenReply() {
        const QString id = sendAs(bob_, QStringLiteral("在吗"), false);
        auto p = page(p2pWithBob());
        TimelineView *tl = p->timeline();
        QTRY_VERIFY(tl->indexOfMessage(id) >= 0);
        const QPoint at = tl->rectOf(id).center();
        QTest::mousePress(tl->viewport(), Qt::LeftButton, {}, at);
        ActionSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = p->findChild<ActionSheet *>()) != nullptr);
        QTest::mouseRelease(tl->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->texts(),
                 (QStringList{"多选", "复制", "转发", "回复", "删除（仅自己）", "收藏", "取消"}));
        shot(p.get(), QStringLiteral("phone-menu"));
        QTest::mouseClick(sheet->button(QStringLiteral("quote")), Qt::LeftButton);
        QVERIFY(sheet->dismissed());
        QVERIFY(p->quoteBar()->isVisible());
        QCOMPARE(p->quoteBar()->text(), QStringLiteral("在吗"));
        QVERIFY(p->input()->field()->hasFocus());

        p->input()->field()->insertPlainText(QStringLiteral("在的"));
        QTest::mouseClick(p->input()->sendButton(), Qt::LeftButton);
        QVERIFY(!p->quoteBar()->isVisible());
        QVERIFY(!p->replyTarget());
        // Shown at once, its quote names Bob as the server's copy will.
        const QList<Message> shown = p->area()->messages();
        const auto mine = std::find_if(shown.cbegin(), shown.cend(), [](const Message &m) {
            return m.content == QStringLiteral("在的");
        });
        QVERIFY(mine != shown.cend() && mine->replyTo);
        QCOMPARE(QuoteRecord(*mine->replyTo).senderName(), QStringLiteral("Bobby"));
        QTRY_COMPARE(text(fx_.p2pHistory(alice_, bob_).first(), "content"), QStringLiteral("在的"));
        QCOMPARE(text(fx_.p2pHistory(alice_, bob_).first().value("reply_to").toObject(), "id"), id);

        // A quick tap opens nothing.
        QTest::mouseClick(tl->viewport(), Qt::LeftButton, {}, tl->rectOf(id).center());
        QTest::qWait(ChatPage::kLongPressMs + 100);
        QCOMPARE(p->findChildren<ActionSheet *>().size(), 0);
    }

    // "@" lists the members by the pinyin rule; choosing one keeps the
    // focus in the field and the message names them.
    void mentionPicker() {
        auto p = page(group());
        await(p->area()->loadSenderInfo());
        QPlainTextEdit *field = p->input()->field();
        field->setFocus();
        field->insertPlainText(QStringLiteral("你好 "));
        QTest::keyClicks(field, "@zk");
        QVERIFY(p->mentionPicker()->isVisible());
        QCOMPARE(p->mentionPicker()->labels(), QStringList{"@张卡罗"});
        QVERIFY(p->mentionPicker()->height() <= ChatPage::kMentionListMaxHeight);
        p->mentionPicker()->chooseCurrent();
        QCOMPARE(field->toPlainText(), QStringLiteral("你好 @张卡罗 "));
        QVERIFY(!p->mentionPicker()->isVisible());
        QVERIFY(field->hasFocus());
        QCOMPARE(p->mentionIds(), QStringList{carol_.id});
        QTest::mouseClick(p->input()->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(text(fx_.groupHistory(alice_, groupId_).first(), "content"),
                     QStringLiteral("你好 @张卡罗"));
        const QJsonArray mentions =
            fx_.groupHistory(alice_, groupId_).first().value("mentions").toArray();
        QCOMPARE(mentions, QJsonArray{carol_.id});
        QVERIFY(p->mentionIds().isEmpty());
    }

    // Multi-select: the title counts, pending messages cannot be chosen,
    // and "删除" asks first, then deletes each for me only.
    void multiSelectDelete_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void multiSelectDelete() {
        QFETCH(bool, confirm);
        const QString a = sendAs(bob_, QStringLiteral("一"), false);
        const QString b = sendAs(bob_, QStringLiteral("二"), false);
        auto p = page(p2pWithBob());
        QTRY_VERIFY(p->area()->indexOfMessage(b) >= 0);
        Message pending;
        pending.id = QStringLiteral("tmp_x");
        pending.clientMsgId = QStringLiteral("tmp_x");
        pending.kind = QStringLiteral("text");
        pending.content = QStringLiteral("待发");
        pending.fromUser = alice_.id;
        p->area()->insertPending(pending);

        await(p->runAction(QStringLiteral("multiselect"), a));
        QVERIFY(p->selecting());
        QVERIFY(p->selectionBar()->isVisible());
        QVERIFY(!p->input()->isVisible());
        QVERIFY(!p->infoButton()->isVisible());
        QVERIFY(p->selectionClose()->isVisible());
        p->toggleSelected(b, true);
        p->toggleSelected(QStringLiteral("tmp_x"), true);
        QCOMPARE(p->selectedIds(), (QSet<QString>{a, b}));
        // Nor does its row offer a circle to tap.
        QVERIFY(!p->timeline()->layoutOf(QStringLiteral("tmp_x"))->choosable());
        QVERIFY(p->timeline()->layoutOf(a)->choosable());
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("selectionTitle"))->text(),
                 QStringLiteral("已选 2 条"));
        shot(p.get(), QStringLiteral("phone-multiselect"));
        p->toggleSelected(b, false);
        p->toggleSelected(a, false);
        QVERIFY(!p->selectionForward()->isEnabled());
        QVERIFY(!p->selectionDelete()->isEnabled());
        p->toggleSelected(a, true);
        p->toggleSelected(b, true);

        bool done = false;
        auto run = [](ChatPage *page, bool *finished) -> QCoro::Task<> {
            co_await page->deleteSelected();
            *finished = true;
        };
        startDetached(run(p.get(), &done), "[test] ");
        ConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = p->window()->findChild<ConfirmDialog *>()) != nullptr);
        QVERIFY(dialog->findChild<QLabel *>() != nullptr);
        bool asked = false;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            asked = asked || l->text() == QStringLiteral("删除选中的 2 条消息？");
        }
        QVERIFY(asked);
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(confirm ? "confirmAccept" : "confirmCancel"),
            Qt::LeftButton);
        QTRY_VERIFY(done);
        QStringList left;
        for (const QJsonObject &m : fx_.p2pHistory(alice_, bob_)) {
            left << text(m, "id");
        }
        QCOMPARE(left.contains(a), !confirm);
        QCOMPARE(left.contains(b), !confirm);
        QCOMPARE(p->area()->indexOfMessage(a) >= 0, !confirm);
        QCOMPARE(p->selecting(), !confirm);
        if (!confirm) {
            p->selectionClose()->click();
            QVERIFY(!p->selecting());
            QVERIFY(p->input()->isVisible());
        }
    }

    // The sheet offers the other conversations (not this one, no official
    // accounts); a voice clip goes too, and a target without its id counts
    // as a failure in the summary.
    void forwardSheetAndSummary() {
        ConversationState state;
        await(state.refresh());
        auto p = page(p2pWithBob(), &state);
        Message voice;
        voice.id = QStringLiteral("v1");
        voice.kind = QStringLiteral("voice");
        voice.mediaUrl = QStringLiteral("/uploads/a.m4a");
        voice.meta = QJsonObject{{"duration", 3}};
        PhoneForwardSheet *sheet = p->forwardMessages({voice});
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->shown().isEmpty());
        for (const ConversationItem &c : sheet->shown()) {
            QVERIFY(c.peerId.value_or(QString()) != bob_.id);
            QVERIFY(c.kind != QLatin1String("official"));
        }
        QVERIFY(!sheet->sendButton()->isEnabled());
        sheet->searchField()->setText(QStringLiteral("xz"));  // 小组
        QCOMPARE(sheet->shown().size(), 1);
        sheet->toggleRow(0);
        QCOMPARE(sheet->sendButton()->text(), QStringLiteral("发送(1)"));
        sheet->searchField()->setText(QStringLiteral("没有这个"));
        QVERIFY(sheet->emptyLabel()->isVisible());
        sheet->searchField()->clear();
        shot(p.get(), QStringLiteral("phone-forward"));
        QSignalSpy chosen(sheet, &PhoneForwardSheet::targetsChosen);
        QSignalSpy finished(p.get(), &ChatPage::actionFinished);
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(noticeOn(p.get()), QStringLiteral("已转发"));
        QCOMPARE(text(fx_.groupHistory(alice_, groupId_).first(), "msg_type"),
                 QStringLiteral("voice"));

        // Two chats, one of them without its peer id.
        const QList<ConversationItem> targets{p2pWithBob(), conv("p2p:nobody", "p2p", "无名")};
        await(p->executeForward({voice}, targets));
        QCOMPARE(noticeOn(p.get()), QStringLiteral("转发完成：成功 1 条，失败 1 条"));
        QCOMPARE(text(fx_.p2pHistory(alice_, bob_).first(), "msg_type"), QStringLiteral("voice"));
    }

    void nowhereToForward() {
        auto p = page(p2pWithBob());
        QVERIFY(!p->forwardMessages({Message{}}));
        QCOMPARE(noticeOn(p.get()), QStringLiteral("没有其他会话可转发"));
    }

    // My group message: nobody has read it, then Bob has.
    void readersSheet() {
        const QString id = sendAs(alice_, QStringLiteral("通知"), true);
        auto p = page(group());
        PhoneReadersSheet *sheet = p->showReaders(id);
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->headerLabel()->text(), QStringLiteral("还没人读"));
        QVERIFY(sheet->emptyLabel()->isVisible());
        sheet->dismiss();

        fx_.as(bob_);
        await(ApiClient::instance().post(QStringLiteral("/conversations/group:") + groupId_ +
                                         QStringLiteral("/read")));
        fx_.as(alice_);
        sheet = p->showReaders(id);
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->headerLabel()->text(), QStringLiteral("1 人已读"));
        QCOMPARE(sheet->rows().size(), 1);
        QVERIFY2(sheet->rows().first().startsWith(QStringLiteral("Bobby ")),
                 qPrintable(sheet->rows().first()));
        shot(p.get(), QStringLiteral("phone-readers"));
        // The grip drags it, but never beyond its range.
        QVERIFY(sheet->grip()->isVisible());
        sheet->setHeightShare(PhoneReadersSheet::kMaxShare);
        QTest::mouseMove(sheet->grip(), QPoint(5, 5));
        QTest::mousePress(sheet->grip(), Qt::LeftButton, {}, QPoint(5, 5));
        QMouseEvent drag(QEvent::MouseMove, QPointF(5, 5), sheet->mapToGlobal(QPointF(5, 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet->grip(), &drag);
        QCOMPARE(sheet->heightShare(), PhoneReadersSheet::kMaxShare);
        QMouseEvent down(QEvent::MouseMove, QPointF(5, 5),
                         sheet->mapToGlobal(QPointF(5, sheet->height() - 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet->grip(), &down);
        QCOMPARE(sheet->heightShare(), PhoneReadersSheet::kMinShare);
    }

    // A sticker or picture sent while quoting answers the quoted message, as
    // Bob sees it; the quote goes with the first and the bar closes.
    void mediaCarriesTheQuote_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("sticker") << "sticker";
        QTest::newRow("two pictures") << "pictures";
    }
    void mediaCarriesTheQuote() {
        QFETCH(QString, how);
        const QString quoted = sendAs(bob_, QStringLiteral("发张图看看"), false);
        auto p = page(p2pWithBob());
        QTRY_VERIFY(p->area()->indexOfMessage(quoted) >= 0);
        await(p->runAction(QStringLiteral("quote"), quoted));
        QVERIFY(p->quoteBar()->isVisible());
        int sent = 1;
        if (how == QLatin1String("sticker")) {
            Q_EMIT p->emojiPanel()->stickerChosen(QStringLiteral("/uploads/stickers/ok.png"));
        } else {
            QTemporaryDir dir;
            QStringList paths;
            for (const char *name : {"one.png", "two.png"}) {
                QImage img(40, 30, QImage::Format_RGB32);
                img.fill(Qt::darkCyan);
                paths << dir.filePath(QString::fromLatin1(name));
                QVERIFY(img.save(paths.last()));
            }
            sent = 2;
            await(p->sendPictures(paths));
        }
        QVERIFY(!p->quoteBar()->isVisible());
        QVERIFY(!p->replyTarget());
        QList<QJsonObject> seen;
        QTRY_VERIFY((seen = fx_.p2pHistory(bob_, alice_)).size() >= sent + 1 &&
                    text(seen.first(), "msg_type") == QLatin1String("image"));
        // Newest first: the first picture is the older one.
        const QJsonObject first = seen.at(sent - 1);
        QCOMPARE(text(first, "msg_type"), QStringLiteral("image"));
        QCOMPARE(text(first.value("reply_to").toObject(), "id"), quoted);
        if (sent == 2) {
            QVERIFY(!seen.first().value("reply_to").isObject());
        }
        // Opened again, Alice's chat shows it with its quote block.
        const QString firstId = text(first, "id");
        fx_.as(alice_);
        p.reset();
        p = page(p2pWithBob());
        QTRY_VERIFY(p->timeline()->layoutOf(firstId) &&
                    !p->timeline()->layoutOf(firstId)->quoteRect().isNull());
        shot(p.get(), QStringLiteral("phone-quoted-") + how);
    }

    // Favourites and a failed server answer as notices.
    void favoriteAndFailure() {
        const QString id = sendAs(bob_, QStringLiteral("收藏我"), false);
        auto p = page(p2pWithBob());
        await(p->runAction(QStringLiteral("favorite"), id));
        QCOMPARE(noticeOn(p.get()), QStringLiteral("已收藏"));
        // Bob's message cannot be recalled by Alice: the server's reason shows.
        await(p->runAction(QStringLiteral("recall"), id));
        QVERIFY(!noticeOn(p.get()).isEmpty());
        QVERIFY(noticeOn(p.get()) != QStringLiteral("已收藏"));
        QVERIFY(p->area()->indexOfMessage(id) >= 0);
        QVERIFY(!p->area()->messages().at(p->area()->indexOfMessage(id)).recalled);
    }
};

QTEST_MAIN(TestPhoneChatActions)
#include "test_phone_chat_actions.moc"

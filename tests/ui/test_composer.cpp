// The desktop composer offscreen against the dev server: keyboard rules,
// paste, pictures with a caption, mentions, failures, cards and drops.

#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_composer.h"
#include "state/conversation_state.h"
#include "test_composer_fixture.h"
#include "theme/app_theme.h"
#include "widgets/card_picker_dialog.h"
#include "widgets/chat_input.h"
#include "widgets/emoji_panel.h"
#include "widgets/emoji_panel_grid_view.h"
#include "widgets/mention_picker.h"
#include "widgets/notice.h"
#include "widgets/pasted_images_strip.h"

#include "widgets/quote_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <memory>

using namespace composer_test;

namespace {

QByteArray pngBytes(QColor c) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QStringList kindsOf(const QList<QJsonObject> &page) {
    QStringList out;
    for (const QJsonObject &m : page) {
        out << text(m, "msg_type");
    }
    return out;
}

}  // namespace

class TestComposer : public QObject {
    Q_OBJECT

    Fixture fx_;
    User alice_, bob_, carol_, dave_;
    QString groupId_;
    QTemporaryDir files_;

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = files_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    struct Chat {
        std::unique_ptr<QWidget> window;
        std::unique_ptr<DesktopChatArea> area;
        DesktopComposer *composer = nullptr;
    };

    Chat p2p(const QString &peerId) {
        ConversationItem item;
        item.id = QStringLiteral("p2p:") + peerId;
        item.kind = QStringLiteral("p2p");
        item.peerId = peerId;
        item.name = QStringLiteral("Bob");
        return make(item);
    }

    Chat group() {
        ConversationItem item;
        item.id = QStringLiteral("group:") + groupId_;
        item.kind = QStringLiteral("group");
        item.groupId = groupId_;
        item.name = QStringLiteral("小组");
        Chat c = make(item);
        await(c.area->loadSenderInfo());
        return c;
    }

    Chat make(const ConversationItem &item) {
        Chat c;
        c.window = std::make_unique<QWidget>();
        c.area = std::make_unique<DesktopChatArea>(item);
        c.composer = new DesktopComposer(c.area.get(), nullptr, c.window.get());
        c.window->resize(600, 400);
        c.window->show();
        return c;
    }

    // Typed character by character, Chinese too (QTest::keyClicks takes ASCII only).
    void type(ChatInput *input, const QString &s) {
        input->setFocus();
        for (const QChar ch : s) {
            QKeyEvent press(QEvent::KeyPress, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown,
                            Qt::NoModifier, QString(ch));
            QApplication::sendEvent(input, &press);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fx_.start(), qPrintable(fx_.server->errorString()));
        alice_ = fx_.signUp(QStringLiteral("Alice"));
        bob_ = fx_.signUp(QStringLiteral("Bobby"));
        carol_ = fx_.signUp(QStringLiteral("Carol"));
        dave_ = fx_.signUp(QStringLiteral("dave BOb"));
        fx_.befriend(alice_, bob_);
        fx_.as(alice_);
        const QJsonObject g = await(GroupService::create(
            QStringLiteral("小组"), QStringList{bob_.id, carol_.id, dave_.id}));
        groupId_ = text(g, "id");
        if (groupId_.isEmpty()) {
            groupId_ = text(g.value("group").toObject(), "id");
        }
        QVERIFY(!groupId_.isEmpty());
        await(GroupService::setAdmin(groupId_, carol_.id));
        Notice::timings().desktopMs = 60000;  // stays up until read
    }

    void init() { fx_.as(alice_); }

    // Enter confirms an open input method composition; only a later Enter sends.
    void enterDuringCompositionDoesNotSend() {
        ChatInput input;
        input.show();
        QSignalSpy sends(&input, &ChatInput::sendRequested);
        input.setFocus();
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(&input, &preedit);
        QVERIFY(input.composing());
        QTest::keyClick(&input, Qt::Key_Return);
        QCOMPARE(sends.count(), 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(&input, &commit);
        QVERIFY(!input.composing());
        QCOMPARE(input.toPlainText(), QStringLiteral("你"));
        QTest::keyClick(&input, Qt::Key_Return);
        QCOMPARE(sends.count(), 1);
    }

    void shiftEnterBreaksLineAndHeightGrows() {
        ChatInput input;
        input.resize(300, 80);
        input.show();
        QSignalSpy sends(&input, &ChatInput::sendRequested);
        QCOMPARE(input.height(), 80);
        type(&input, QStringLiteral("a"));
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
        }
        QCOMPARE(sends.count(), 0);
        QCOMPARE(input.toPlainText(), QStringLiteral("a") + QString(12, u'\n'));
        QCOMPARE(input.height(), 160);
        QVERIFY(input.placeholderText() ==
                QStringLiteral("输入消息，Enter 发送，Shift+Enter 换行"));
    }

    void spacesOnlySendNothing() {
        Chat c = p2p(bob_.id);
        type(c.composer->input(), QStringLiteral("   "));
        QTest::keyClick(c.composer->input(), Qt::Key_Return);
        QCOMPARE(c.area->messages().size(), 0);
    }

    void paste_data() {
        QTest::addColumn<QString>("file");      // copied file, empty for none
        QTest::addColumn<bool>("gnome");        // as a GNOME file manager copies it
        QTest::addColumn<bool>("pictureData");  // picture data on the clipboard too
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("sent");  // the copied file goes out as a file
        QTest::newRow("png file") << "a.png" << false << false << 1 << "ab" << false;
        QTest::newRow("png file, gnome list") << "b.PNG" << true << false << 1 << "ab" << false;
        QTest::newRow("bmp file is a picture here")
            << "c.bmp" << false << false << 1 << "ab" << false;
        QTest::newRow("pdf is sent, its path not typed")
            << "d.pdf" << false << false << 0 << "ab" << true;
        QTest::newRow("pdf is sent, picture data waits")
            << "e.pdf" << false << true << 1 << "ab" << true;
        QTest::newRow("text at the cursor") << "" << false << false << 0 << "a粘贴b" << false;
    }
    void paste() {
        QFETCH(QString, file);
        QFETCH(bool, gnome);
        QFETCH(bool, pictureData);
        QFETCH(int, images);
        QFETCH(QString, input);
        QFETCH(bool, sent);
        Chat c = p2p(bob_.id);
        ChatInput *in = c.composer->input();
        in->setPlainText(QStringLiteral("ab"));
        QTextCursor tc = in->textCursor();
        tc.setPosition(1);
        in->setTextCursor(tc);
        QMimeData md;
        if (!file.isEmpty()) {
            const QString path = writeFile(file, pngBytes(Qt::red));
            if (gnome) {
                md.setData(QStringLiteral("x-special/gnome-copied-files"),
                           "copy\n" + QUrl::fromLocalFile(path).toEncoded());
            } else {
                md.setUrls({QUrl::fromLocalFile(path)});
            }
        }
        if (pictureData) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::blue);
            md.setImageData(img);
        } else {
            md.setText(QStringLiteral("粘贴"));
        }
        c.composer->paste(&md);
        QCOMPARE(c.composer->pastedImages().size(), images);
        QCOMPARE(in->toPlainText(), input);
        QCOMPARE(c.composer->pastedStrip()->isVisibleTo(c.window.get()), images > 0);
        if (images > 0) {
            QVERIFY(
                c.composer->pastedStrip()->countText().startsWith(QStringLiteral("1 张待发图片")));
            QVERIFY(!c.composer->pastedStrip()->isBroken(0));
        }
        if (sent) {
            QTRY_COMPARE_WITH_TIMEOUT(text(fx_.p2pHistory(alice_, bob_).value(0), "content"), file,
                                      10000);
            QCOMPARE(text(fx_.p2pHistory(alice_, bob_).first(), "msg_type"),
                     QStringLiteral("file"));
        }
    }

    // Files copied in a file manager come as files by every way of pasting,
    // and by a drop onto the input: never as their paths typed into the text.
    void copiedFileNeverTypesItsPath_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("gnome");  // only the GNOME list, no text/uri-list
        QTest::addColumn<int>("images");  // waiting in the strip; otherwise sent as a file
        QTest::newRow("context menu, picture") << "menu"
                                               << "m.png" << false << 1;
        QTest::newRow("context menu, document") << "menu"
                                                << "m.pdf" << false << 0;
        QTest::newRow("Shift+Insert, GNOME list") << "shift-insert"
                                                  << "s.jpg" << true << 1;
        QTest::newRow("Ctrl+V, document") << "ctrl-v"
                                          << "v.zip" << false << 0;
        QTest::newRow("drop on the input, document") << "drop"
                                                     << "d.txt" << false << 0;
        QTest::newRow("drop on the input, picture") << "drop"
                                                    << "d.png" << false << 1;
    }
    void copiedFileNeverTypesItsPath() {
        QFETCH(QString, how);
        QFETCH(QString, file);
        QFETCH(bool, gnome);
        QFETCH(int, images);
        Chat c = p2p(bob_.id);
        ChatInput *in = c.composer->input();
        const QString path = writeFile(file, pngBytes(Qt::darkGreen));
        auto *md = new QMimeData;
        if (gnome) {
            md->setData(QStringLiteral("x-special/gnome-copied-files"),
                        "copy\n" + QUrl::fromLocalFile(path).toEncoded());
        } else {
            md->setUrls({QUrl::fromLocalFile(path)});
        }
        md->setText(path);  // what file managers put beside the list
        in->setFocus();
        if (how == u"drop") {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(in->viewport(), &enter);
            QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(in->viewport(), &move);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(in->viewport(), &drop);
            delete md;
        } else {
            QGuiApplication::clipboard()->setMimeData(md);
            if (how == u"menu") {
                in->paste();  // what the context menu's paste runs
            } else if (how == u"shift-insert") {
                QTest::keyClick(in, Qt::Key_Insert, Qt::ShiftModifier);
            } else {
                QTest::keyClick(in, Qt::Key_V, Qt::ControlModifier);
            }
        }
        QCOMPARE(in->toPlainText(), QString());
        QCOMPARE(c.composer->pastedImages().size(), images);
        if (images == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(text(fx_.p2pHistory(alice_, bob_).value(0), "content"), file,
                                      10000);
            QCOMPARE(text(fx_.p2pHistory(alice_, bob_).first(), "msg_type"),
                     QStringLiteral("file"));
        }
    }

    // Ctrl+V in the input runs the same flow over the system clipboard.
    void ctrlVUsesTheComposerFlow() {
        Chat c = p2p(bob_.id);
        auto *md = new QMimeData;
        md->setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("k.jpg"), pngBytes(Qt::gray)))});
        md->setText(QStringLiteral("path"));
        QGuiApplication::clipboard()->setMimeData(md);
        c.composer->input()->setFocus();
        QTest::keyClick(c.composer->input(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(c.composer->pastedImages().size(), 1);
        QCOMPARE(c.composer->input()->toPlainText(), QString());
    }

    // Two pasted pictures and a caption: two picture messages, then the text;
    // the input and the strip are empty at once.
    void picturesThenCaption() {
        Chat c = p2p(bob_.id);
        const int before = int(fx_.p2pHistory(alice_, bob_).size());
        QMimeData md;
        md.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("p1.png"), pngBytes(Qt::red))),
                    QUrl::fromLocalFile(writeFile(QStringLiteral("p2.png"), pngBytes(Qt::green)))});
        c.composer->paste(&md);
        QCOMPARE(c.composer->pastedImages().size(), 2);
        QVERIFY(c.composer->pastedStrip()->countText().startsWith(QStringLiteral("2 张待发图片")));
        type(c.composer->input(), QStringLiteral("附言"));
        QTest::keyClick(c.composer->input(), Qt::Key_Return);
        QCOMPARE(c.composer->input()->toPlainText(), QString());
        QCOMPARE(c.composer->pastedImages().size(), 0);
        QVERIFY(!c.composer->pastedStrip()->isVisibleTo(c.window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(int(fx_.p2pHistory(alice_, bob_).size()), before + 3, 15000);
        const auto page = fx_.p2pHistory(alice_, bob_);
        QCOMPARE(kindsOf(page.mid(0, 3)), (QStringList{"text", "image", "image"}));
        QCOMPARE(text(page.at(0), "content"), QStringLiteral("附言"));
        const QJsonObject meta = page.at(2).value("meta").toObject();
        QVERIFY(text(meta, "name").startsWith(QStringLiteral("paste_")));
        QVERIFY(text(meta, "name").endsWith(QStringLiteral("_0.png")));
        // Temporary files are gone.
        QVERIFY(
            QDir(QDir::tempPath()).entryList({QStringLiteral("paste_*")}, QDir::Files).isEmpty());
    }

    void textIsPendingThenConfirmed() {
        Chat c = p2p(bob_.id);
        type(c.composer->input(), QStringLiteral("  你好  "));
        QTest::keyClick(c.composer->input(), Qt::Key_Return);
        QCOMPARE(c.area->messages().size(), 1);
        const Message pending = c.area->messages().first();
        QCOMPARE(pending.content.value_or(QString()), QStringLiteral("你好"));
        QCOMPARE(pending.status, int(Message::Sending));
        QVERIFY(pending.id.startsWith(QStringLiteral("tmp_")));
        QCOMPARE(pending.toUser.value_or(QString()), bob_.id);
        QTRY_COMPARE_WITH_TIMEOUT(c.area->messages().first().status, int(Message::Sent), 10000);
        QVERIFY(!c.area->messages().first().id.startsWith(QStringLiteral("tmp_")));
    }

    void failedSendKeepsStatus2() {
        Chat c = p2p(QStringLiteral("999999"));
        type(c.composer->input(), QStringLiteral("喂"));
        QTest::keyClick(c.composer->input(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(c.area->messages().first().status, int(Message::Failed), 10000);
        Notice *n = Notice::current(c.window.get());
        QVERIFY(n);
        QVERIFY2(n->text().startsWith(QStringLiteral("发送失败: ")), qPrintable(n->text()));
        QVERIFY(n->text().size() > QStringLiteral("发送失败: ").size());
        QCOMPARE(c.area->messages().size(), 1);
    }

    void mentionPicker_data() {
        QTest::addColumn<int>("who");  // 0 owner alice, 1 member bob, 2 admin carol
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("owner, '@' alone")
            << 0 << "@" << QStringList{"@所有人", "@Bobby", "@Carol", "@dave BOb"};
        QTest::newRow("two letters, any case")
            << 0 << "x @bO" << QStringList{"@Bobby", "@dave BOb"};
        QTest::newRow("member has no everyone")
            << 1 << "@" << QStringList{"@Alice", "@Carol", "@dave BOb"};
        QTest::newRow("admin, matching query") << 2 << "@所" << QStringList{"@所有人"};
        QTest::newRow("admin, query stops matching") << 2 << "@所x" << QStringList{};
        QTest::newRow("space closes") << 0 << "@Bo " << QStringList{};
        QTest::newRow("no @") << 0 << "Bo" << QStringList{};
    }
    void mentionPicker() {
        QFETCH(int, who);
        QFETCH(QString, typed);
        QFETCH(QStringList, entries);
        fx_.as(who == 0 ? alice_ : who == 1 ? bob_ : carol_);
        Chat c = group();
        type(c.composer->input(), typed);
        MentionPicker *p = c.composer->mentionPicker();
        QCOMPARE(p->isVisibleTo(c.window.get()), !entries.isEmpty());
        if (!entries.isEmpty()) {
            // Members come in the server's order; "@所有人" is always first.
            QStringList got = p->labels();
            QCOMPARE(got.first() == QStringLiteral("@所有人"),
                     entries.first() == QStringLiteral("@所有人"));
            std::sort(got.begin(), got.end());
            std::sort(entries.begin(), entries.end());
            QCOMPARE(got, entries);
        }
    }

    // Choosing a member inserts "@name " and the id goes with the next text.
    void chosenMentionGoesWithText() {
        Chat c = group();
        type(c.composer->input(), QStringLiteral("hi @bob"));
        MentionPicker *p = c.composer->mentionPicker();
        QStringList labels = p->labels();
        std::sort(labels.begin(), labels.end());
        QCOMPARE(labels, (QStringList{"@Bobby", "@dave BOb"}));
        const int bobbyRow = int(p->labels().indexOf(QStringLiteral("@Bobby")));
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {},
                          p->visualRect(p->model()->index(bobbyRow, 0)).center());
        QCOMPARE(c.composer->input()->toPlainText(), QStringLiteral("hi @Bobby "));
        QCOMPARE(c.composer->input()->textCursor().position(), 10);
        QVERIFY(!p->isVisibleTo(c.window.get()));
        QCOMPARE(c.composer->mentionIds(), QStringList{bob_.id});
        type(c.composer->input(), QStringLiteral("看"));
        QTest::keyClick(c.composer->input(), Qt::Key_Return);
        QVERIFY(c.composer->mentionIds().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(text(fx_.groupHistory(alice_, groupId_).value(0), "content") ==
                                     QStringLiteral("hi @Bobby 看"),
                                 10000);
        const QJsonArray mentions =
            fx_.groupHistory(alice_, groupId_).first().value("mentions").toArray();
        QCOMPARE(mentions.size(), 1);
        QCOMPARE(json::text(mentions.at(0)), bob_.id);
    }

    // Enter or Tab while the "@" list shows takes the highlighted member and sends nothing.
    void keyboardChoosesMention_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");  // Down presses before choosing
        QTest::addColumn<int>("key");
        QTest::newRow("'@', Down, Enter") << "@" << 1 << int(Qt::Key_Return);
        QTest::newRow("'@', Down twice, keypad Enter") << "@" << 2 << int(Qt::Key_Enter);
        QTest::newRow("'@', Down, Tab") << "@" << 1 << int(Qt::Key_Tab);
        QTest::newRow("typed name, Enter") << "@car" << 0 << int(Qt::Key_Return);
    }
    void keyboardChoosesMention() {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(int, key);
        Chat c = group();
        ChatInput *in = c.composer->input();
        type(in, typed);
        MentionPicker *p = c.composer->mentionPicker();
        QVERIFY(p->isVisible());
        for (int i = 0; i < downs; ++i) {
            QTest::keyClick(in, Qt::Key_Down);
        }
        const int row = p->currentIndex().row();
        QCOMPARE(row, downs);
        const MentionPicker::Entry chosen = p->entries().at(row);
        QTest::keyClick(in, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(in->toPlainText(), QStringLiteral("@") + chosen.name + QStringLiteral(" "));
        QCOMPARE(c.composer->mentionIds(), QStringList{chosen.id});
        QVERIFY(!p->isVisible());
        QVERIFY(in->hasFocus());
        QCOMPARE(c.area->messages().size(), 0);
        // The next Enter sends, with the member.
        QTest::keyClick(in, Qt::Key_Return);
        QCOMPARE(c.area->messages().size(), 1);
        QCOMPARE(c.area->messages().first().content.value_or(QString()),
                 QStringLiteral("@") + chosen.name);
    }

    // The panel spans the composer (cells keep their size, more to a row);
    // Escape closes it from the panel or from the input, back to typing.
    void emojiPanelSpansAndEscapeCloses() {
        Chat c = p2p(bob_.id);
        c.window->resize(800, 600);
        c.composer->setGeometry(0, 0, 800, 600);
        QTest::mouseClick(c.composer->emojiButton(), Qt::LeftButton);
        QVERIFY(c.composer->emojiOpen());
        EmojiPanel *panel = c.composer->emojiPanel();
        QVERIFY(panel && panel->isVisible());
        QApplication::processEvents();
        QCOMPARE(panel->width(), c.composer->width());
        const int usual = AppTheme::emojiPanel.desktopWidth / AppTheme::emojiPanel.emojiColumns;
        QVERIFY(panel->emojiGrid()->cellSide() < usual * 5 / 4);  // not stretched
        QVERIFY(panel->emojiGrid()->columns() > AppTheme::emojiPanel.emojiColumns);

        panel->emojiGrid()->setFocus();
        QTest::keyClick(panel->emojiGrid(), Qt::Key_Escape);
        QVERIFY(!c.composer->emojiOpen());
        QVERIFY(!panel->isVisible());
        QVERIFY(!c.composer->emojiButton()->isChecked());
        QVERIFY(c.composer->input()->hasFocus());

        QTest::mouseClick(c.composer->emojiButton(), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        c.composer->input()->setFocus();
        QTest::keyClick(c.composer->input(), Qt::Key_Escape);
        QVERIFY(!c.composer->emojiOpen());
        QVERIFY(!panel->isVisible());
    }

    void cardOfOneself() {
        const QList<QJsonObject> cands = DesktopCardPickerDialog::candidates(
            QJsonObject{{"id", alice_.id}, {"nickname", "Alice"}, {"xid", "alice1"}},
            {QJsonObject{{"id", bob_.id}, {"nickname", "Bobby"}, {"remark", "老鲍"}}});
        QCOMPARE(cands.size(), 2);
        QCOMPARE(text(cands.at(0), "nickname"), QStringLiteral("Alice（我自己）"));
        QCOMPARE(text(cands.at(1), "nickname"), QStringLiteral("老鲍"));
        QCOMPARE(text(DesktopCardPickerDialog::candidates(QJsonObject{{"id", "7"}}, {}).at(0),
                      "nickname"),
                 QStringLiteral("我（我自己）"));

        DesktopCardPickerDialog dialog(cands);
        dialog.show();
        dialog.searchField()->setText(QStringLiteral("ALICE1"));
        QCOMPARE(dialog.shown().size(), 1);

        Chat c = p2p(bob_.id);
        await(c.composer->sendCard(cands.at(0)));
        const QJsonObject last = fx_.p2pHistory(alice_, bob_).first();
        QCOMPARE(text(last, "msg_type"), QStringLiteral("card"));
        QCOMPARE(text(last, "content"), QStringLiteral("Alice（我自己）"));
        QCOMPARE(text(last.value("meta").toObject(), "nickname"),
                 QStringLiteral("Alice（我自己）"));
    }

    void pickedKinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("png") << "a.PNG"
                             << "image";
        QTest::newRow("heic") << "a.heic"
                              << "image";
        QTest::newRow("bmp picked is a file") << "a.bmp"
                                              << "file";
        QTest::newRow("heif picked is a file") << "a.heif"
                                               << "file";
        QTest::newRow("pdf") << "a.pdf"
                             << "file";
    }
    void pickedKinds() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(DesktopComposer::kindForPickedFile(name), kind);
    }

    // A picked .bmp goes out as a file; a dropped picture file as a picture.
    void pickedAndDroppedFiles() {
        Chat c = p2p(bob_.id);
        const QString bmp = writeFile(QStringLiteral("pic.bmp"), pngBytes(Qt::cyan));
        c.composer->pickFileForTests = [bmp] { return bmp; };
        QTest::mouseClick(c.composer->fileButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(text(fx_.p2pHistory(alice_, bob_).first(), "content"),
                                  QStringLiteral("pic.bmp"), 10000);
        QCOMPARE(text(fx_.p2pHistory(alice_, bob_).first(), "msg_type"), QStringLiteral("file"));

        QWidget target;
        c.composer->acceptDropsOn(&target);
        auto *md = new QMimeData;
        md->setUrls(
            {QUrl::fromLocalFile(writeFile(QStringLiteral("drop.png"), pngBytes(Qt::blue)))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE_WITH_TIMEOUT(text(fx_.p2pHistory(alice_, bob_).first(), "content"),
                                  QStringLiteral("drop.png"), 10000);
        const QJsonObject last = fx_.p2pHistory(alice_, bob_).first();
        QCOMPARE(text(last, "msg_type"), QStringLiteral("image"));
        QCOMPARE(last.value("meta").toObject().value("size").toInteger(),
                 qint64(pngBytes(Qt::blue).size()));
        delete md;
    }

    // The unsent text stays with the conversation and comes back when it reopens.
    void draftKeptThroughConversationState() {
        ConversationState state;
        await(state.refresh());
        const int row = [&] {
            for (int i = 0; i < state.count(); ++i) {
                if (state.at(i).peerId.value_or(QString()) == bob_.id) {
                    return i;
                }
            }
            return -1;
        }();
        QVERIFY(row >= 0);
        const ConversationItem item = state.at(row);
        {
            QWidget window;
            DesktopChatArea area(item, &state);
            auto *composer = new DesktopComposer(&area, &state, &window);
            type(composer->input(), QStringLiteral("还没写完"));
        }
        QCOMPARE(state.draftFor({}, bob_.id).value_or(QString()), QStringLiteral("还没写完"));
        QWidget window;
        DesktopChatArea area(item, &state);
        auto *composer = new DesktopComposer(&area, &state, &window);
        QCOMPARE(composer->input()->toPlainText(), QStringLiteral("还没写完"));
        composer->input()->clear();
        composer->saveDraft();
        QVERIFY(!state.draftFor({}, bob_.id));
    }

    void quoteBarAndDraft() {
        ConversationItem item;
        Chat c = p2p(bob_.id);
        Message q;
        q.id = QStringLiteral("m9");
        q.kind = QStringLiteral("image");
        c.composer->setReplyTarget(q);
        QVERIFY(c.composer->quoteBar()->isVisibleTo(c.window.get()));
        QCOMPARE(c.composer->quoteBar()->text(), QStringLiteral("[图片]"));
        QTest::mouseClick(c.composer->quoteBar()->findChild<QToolButton *>("quoteClose"),
                          Qt::LeftButton);
        QVERIFY(!c.composer->replyTarget());
    }
};

QTEST_MAIN(TestComposer)
#include "test_composer.moc"

// Two users end to end: Alice's desktop composer and message actions send;
// Bob's side is a real WebSocket on the dev server that must see each of them.

#include "../ui/test_composer_fixture.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "pages/desktop/message_actions_controller.h"
#include "services/upload_service.h"
#include "widgets/card_picker_dialog.h"
#include "widgets/chat_input.h"
#include "widgets/mention_picker.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QWebSocket>

using namespace composer_test;

namespace {

// Bob's connection: every frame the server pushes to him.
class Peer : public QObject {
public:
    QWebSocket socket;
    QList<QJsonObject> frames;

    explicit Peer(const QUrl &url) {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
            frames.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        socket.open(url);
    }
    // The data of the first frame of `type` that satisfies `pred`, empty if none yet.
    QJsonObject find(const QString &type, const std::function<bool(const QJsonObject &)> &pred) {
        for (const QJsonObject &f : frames) {
            if (text(f, "type") == type && pred(f.value("data").toObject())) {
                return f.value("data").toObject();
            }
        }
        return {};
    }
};

void type(ChatInput *input, const QString &s) {
    input->setFocus();
    for (const QChar ch : s) {
        QKeyEvent press(QEvent::KeyPress, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown,
                        Qt::NoModifier, QString(ch));
        QApplication::sendEvent(input, &press);
    }
}

void enter(ChatInput *input) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(input, &press);
}

QByteArray png(QColor c, int side = 16) {
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

}  // namespace

class TestComposerE2e : public QObject {
    Q_OBJECT

    Fixture fx_;
    User alice_, bob_;
    QString groupId_;
    QTemporaryDir files_;
    std::unique_ptr<Peer> bob_side_;

    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = files_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    struct Chat {
        std::unique_ptr<DesktopChatArea> area;
        std::unique_ptr<DesktopChatAreaView> view;
    };
    Chat open(const ConversationItem &item) {
        Chat c;
        c.area = std::make_unique<DesktopChatArea>(item);
        c.view = std::make_unique<DesktopChatAreaView>(c.area.get());
        c.view->resize(700, 600);
        c.view->show();
        return c;
    }
    Chat p2p() {
        ConversationItem item;
        item.id = QStringLiteral("p2p:") + bob_.id;
        item.peerId = bob_.id;
        item.name = bob_.nickname;
        return open(item);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fx_.start(), qPrintable(fx_.server->errorString()));
        alice_ = fx_.signUp(QStringLiteral("Alice"));
        bob_ = fx_.signUp(QStringLiteral("Bob"));
        fx_.befriend(alice_, bob_);
        fx_.as(alice_);
        groupId_ = text(await(GroupService::create(QStringLiteral("两人"), {bob_.id})), "id");
        QVERIFY(!groupId_.isEmpty());
        bob_side_ = std::make_unique<Peer>(fx_.server->wsUrl(bob_.token));
        QTRY_VERIFY(bob_side_->socket.state() == QAbstractSocket::ConnectedState);
    }

    void init() { fx_.as(alice_); }

    void textWithMentionAndQuote() {
        fx_.as(bob_);
        SendOptions toGroup;
        toGroup.toGroup = true;
        const QJsonObject question =
            await(MessageService::send(QStringLiteral("明天开会吗"), "text", groupId_, toGroup));
        fx_.as(alice_);
        ConversationItem item;
        item.id = QStringLiteral("group:") + groupId_;
        item.kind = QStringLiteral("group");
        item.groupId = groupId_;
        item.name = QStringLiteral("两人");
        Chat c = open(item);
        await(c.area->loadSenderInfo());
        await(c.area->loadHistory());
        const int at = c.area->indexOfMessage(text(question, "id"));
        QVERIFY(at >= 0);
        await(c.view->actions()->trigger(QStringLiteral("quote"), text(question, "id")));
        DesktopComposer *composer = c.view->composer();
        QVERIFY(composer->replyTarget());
        type(composer->input(), QStringLiteral("@bo"));
        QCOMPARE(composer->mentionPicker()->labels(), QStringList{"@Bob"});
        composer->mentionPicker()->chooseCurrent();
        type(composer->input(), QStringLiteral("开"));
        enter(composer->input());
        QTRY_VERIFY_WITH_TIMEOUT(!bob_side_
                                      ->find("new_message",
                                             [](const QJsonObject &d) {
                                                 return text(d, "content") ==
                                                        QStringLiteral("@Bob 开");
                                             })
                                      .isEmpty(),
                                 10000);
        const QJsonObject got = bob_side_->find("new_message", [](const QJsonObject &d) {
            return text(d, "content") == QStringLiteral("@Bob 开");
        });
        QCOMPARE(json::text(got.value("mentions").toArray().at(0)), bob_.id);
        QCOMPARE(text(got.value("reply_to").toObject(), "id"), text(question, "id"));
    }

    void pastedPictureWithCaption() {
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        QMimeData md;
        md.setImageData(QImage::fromData(png(Qt::red)));
        composer->paste(&md);
        type(composer->input(), QStringLiteral("看图"));
        enter(composer->input());
        QTRY_VERIFY_WITH_TIMEOUT(!bob_side_
                                      ->find("new_message",
                                             [](const QJsonObject &d) {
                                                 return text(d, "content") ==
                                                        QStringLiteral("看图");
                                             })
                                      .isEmpty(),
                                 10000);
        const QJsonObject picture = bob_side_->find("new_message", [](const QJsonObject &d) {
            return text(d, "msg_type") == QStringLiteral("image") &&
                   text(d.value("meta").toObject(), "name").startsWith(QStringLiteral("paste_"));
        });
        QVERIFY(!picture.isEmpty());
        QVERIFY(!text(picture, "media_url").isEmpty());
    }

    void fileWithProgress() {
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        const QString path = file(QStringLiteral("报告.pdf"), QByteArray(3 << 20, 'p'));
        int lastValue = 0;
        connect(composer->uploadProgress(), &QProgressBar::valueChanged, this,
                [&](int v) { lastValue = std::max(lastValue, v); });
        await(composer->sendFile(path));
        QCOMPARE(lastValue, 100);
        QVERIFY(!composer->uploadBar()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!bob_side_
                                      ->find("new_message",
                                             [](const QJsonObject &d) {
                                                 return text(d, "content") ==
                                                        QStringLiteral("报告.pdf");
                                             })
                                      .isEmpty(),
                                 10000);
        const QJsonObject got = bob_side_->find("new_message", [](const QJsonObject &d) {
            return text(d, "content") == QStringLiteral("报告.pdf");
        });
        QCOMPARE(text(got, "msg_type"), QStringLiteral("file"));
        QCOMPARE(got.value("meta").toObject().value("size").toInteger(), qint64(3 << 20));
    }

    void stickerAndCard() {
        const QString sticker =
            await(UploadService::upload(QStringLiteral("image"), file("s.png", png(Qt::yellow))));
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        await(composer->sendSticker(sticker));
        const QJsonObject me{{"id", alice_.id}, {"nickname", alice_.nickname}};
        await(composer->sendCard(DesktopCardPickerDialog::candidates(me, {}).first()));
        QTRY_VERIFY_WITH_TIMEOUT(
            !bob_side_
                 ->find("new_message",
                        [](const QJsonObject &d) { return text(d, "msg_type") == "card"; })
                 .isEmpty(),
            10000);
        QCOMPARE(text(bob_side_->find(
                          "new_message",
                          [](const QJsonObject &d) { return text(d, "msg_type") == "card"; }),
                      "content"),
                 QStringLiteral("Alice（我自己）"));
        QVERIFY(!bob_side_
                     ->find("new_message",
                            [&](const QJsonObject &d) {
                                return text(d, "msg_type") == "image" &&
                                       text(d, "media_url") == sticker;
                            })
                     .isEmpty());
    }

    void recallAndDeleteForBoth() {
        Chat c = p2p();
        DesktopComposer *composer = c.view->composer();
        QStringList ids;
        for (const QString &t : {QStringLiteral("撤回我"), QStringLiteral("删除我")}) {
            type(composer->input(), t);
            enter(composer->input());
            QTRY_VERIFY_WITH_TIMEOUT(c.area->messages().first().status == int(Message::Sent),
                                     10000);
            ids << c.area->messages().first().id;
        }
        await(c.view->actions()->trigger(QStringLiteral("recall"), ids.at(0)));
        QVERIFY(c.area->messages().at(c.area->indexOfMessage(ids.at(0))).recalled);
        await(c.view->actions()->trigger(QStringLiteral("delete_both"), ids.at(1)));
        QCOMPARE(c.area->indexOfMessage(ids.at(1)), -1);
        const QString recalled = ids.at(0), deleted = ids.at(1);
        QTRY_VERIFY_WITH_TIMEOUT(
            !bob_side_
                 ->find("message_recalled",
                        [&](const QJsonObject &d) { return text(d, "id") == recalled; })
                 .isEmpty(),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !bob_side_
                 ->find("message_both_deleted",
                        [&](const QJsonObject &d) { return text(d, "id") == deleted; })
                 .isEmpty(),
            10000);
    }
};

QTEST_MAIN(TestComposerE2e)
#include "test_composer_e2e.moc"

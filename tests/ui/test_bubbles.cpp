// Message bubbles in the painted timeline, offscreen at a fixed width.

#include "pages/desktop/desktop_chat_area.h"
#include "scripted_http_server.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/token_store.h"
#include "utils/link_text.h"
#include "utils/time_display.h"
#include "widgets/bubble_style.h"
#include "widgets/message_layout.h"
#include "widgets/readers_dialog.h"
#include "widgets/timeline_view.h"
#include "widgets/user_card_dialog.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 700;
const QString kMe = QStringLiteral("u_me");
const QString kPeer = QStringLiteral("u_peer");

Message msg(const QString &id, const QString &kind, const QString &content, bool mine,
            qint64 at = 1700000000000) {
    Message m;
    m.id = id;
    m.kind = kind;
    m.content = content;
    m.fromUser = mine ? kMe : kPeer;
    m.createdAt = at;
    return m;
}

BubbleInput input(const Message &m, bool group = false) {
    return BubbleInput{m,
                       group,
                       m.fromUser == kMe,
                       m.fromUser == kMe ? QStringLiteral("我") : QStringLiteral("张三"),
                       QString(),
                       false};
}

// Epoch ms of a Beijing wall-clock time.
qint64 bj(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch() -
           8LL * 3600 * 1000;
}

QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

QByteArray envelope(const QJsonValue &data) {
    QJsonObject env{{"code", 0}, {"msg", "ok"}, {"data", data}};
    return QJsonDocument(env).toJson(QJsonDocument::Compact);
}

}  // namespace

class TestBubbles : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedHttpServer> server_;
    QTemporaryDir cacheDir_;
    std::unique_ptr<TimelineView> view_;

    // Shows `items` (newest first) and returns the view, painted once.
    TimelineView *show(const QList<BubbleInput> &items) {
        view_ = std::make_unique<TimelineView>();
        view_->resize(kWidth, kHeight);
        view_->show();
        view_->setItems(items);
        QCoreApplication::processEvents();
        view_->viewport()->repaint();
        return view_.get();
    }
    QPoint centreOf(const QString &id, const QRect &part) {
        return view_->rectOf(id).topLeft() + part.center();
    }

private Q_SLOTS:
    void initTestCase() {
        server_ = std::make_unique<ScriptedHttpServer>([](const ScriptedHttpServer::Request &r) {
            const QByteArray path = r.path();
            if (path == "/uploads/pics/a.png") {
                ScriptedHttpServer::Reply rep;
                rep.contentType = "image/png";
                rep.body = pngBytes(400, 300);
                return rep;
            }
            if (path == "/api/v1/messages/m_read3/reads") {
                return ScriptedHttpServer::Reply::json(
                    200, envelope(QJsonArray{QJsonObject{{"nickname", "甲"}},
                                             QJsonObject{{"nickname", "乙"}, {"avatar_url", ""}},
                                             QJsonObject{{"nickname", "丙"}}}));
            }
            if (path == "/api/v1/messages/m_none/reads") {
                return ScriptedHttpServer::Reply::json(200, envelope(QJsonObject{}));
            }
            if (path == "/api/v1/user/u_card") {
                return ScriptedHttpServer::Reply::json(
                    200, envelope(QJsonObject{
                             {"nickname", "名片人"}, {"xid", "card01"}, {"signature", "你好"}}));
            }
            return ScriptedHttpServer::Reply::json(404, envelope(QJsonValue()));
        });
        QVERIFY(server_->listen());
        qputenv("TOVI_DATA_HOME", cacheDir_.path().toUtf8());
        TokenStore::setKeychainEnabledForTests(false);
        AppConfig::instance().setServerUrl(QUrl(server_->baseUrl()));
        ImageCache::instance().setDiskFolderForTests(cacheDir_.path());
    }
    void cleanup() {
        view_.reset();
        TimeDisplay::setNowProvider({});
    }

    void longTextCollapsesAndExpands() {
        const QString text = QString(201, QLatin1Char('x'));
        TimelineView *v = show({input(msg("m1", "text", text, false))});
        MessageLayout *l = v->layoutOf("m1");
        QVERIFY(l->isLong());
        QCOMPARE(l->shownText(), QString(200, QLatin1Char('x')) + QStringLiteral("…"));
        QVERIFY(!l->toggleRect().isNull());
        QVERIFY(l->accessibleText().contains(text));
        const int moreWidth = l->toggleRect().width();  // "展开全文"
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("m1", l->toggleRect()));
        QVERIFY(l->expanded());
        QCOMPARE(l->shownText(), text);
        QVERIFY(l->toggleRect().width() < moreWidth);  // "收起"
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("m1", l->toggleRect()));
        QVERIFY(!l->expanded());
        // 200 units exactly is not long.
        MessageLayout exact(input(msg("m2", "text", QString(200, QLatin1Char('y')), false)));
        exact.layout(kWidth, false);
        QVERIFY(!exact.isLong());
        QVERIFY(exact.toggleRect().isNull());
    }

    void lineBreaksStartNewLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("secondLineStart");  // text position at the left of line 2
        QTest::newRow("one line") << "AAABBB" << 1 << -1;
        QTest::newRow("line feed") << "AAA\nBBB" << 2 << 4;
        QTest::newRow("carriage return and line feed") << "AAA\r\nBBB" << 2 << 5;
        QTest::newRow("empty line between") << "AAA\n\nBBB" << 3 << 4;
    }
    void lineBreaksStartNewLines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, secondLineStart);
        MessageLayout one(input(msg("m0", "text", "AAA", false)));
        one.layout(kWidth, false);
        MessageLayout l(input(msg("m1", "text", text, false)));
        l.layout(kWidth, false);
        const int step = qRound(BubbleStyle::kTextFontPx * BubbleStyle::kTextLineHeight);
        QCOMPARE(l.contentRect().height() - one.contentRect().height(), (lines - 1) * step);
        if (secondLineStart >= 0) {
            const QRect c = l.contentRect();
            const QPoint lineTwoStart(c.left() + BubbleStyle::kTextPadH + 1,
                                      c.top() + BubbleStyle::kTextPadV + step + step / 2);
            QCOMPARE(l.textPositionAt(lineTwoStart), secondLineStart);
        }
        // What is copied and read out keeps the typed text.
        QCOMPARE(l.textSlice(0, int(text.size())), text);
        QVERIFY(l.accessibleText().contains(text));
    }

    void quoteBlock_data() {
        QTest::addColumn<QJsonObject>("quote");
        QTest::addColumn<QString>("shown");
        QTest::newRow("picture") << QJsonObject{{"id", "q1"}, {"kind", "image"}} << "[image]";
        QTest::newRow("text") << QJsonObject{{"id", "q1"}, {"content", "早"}} << "早";
        QTest::newRow("card") << QJsonObject{{"kind", "card"}, {"content", "李四"}}
                              << "[名片] 李四";
        QTest::newRow("voice") << QJsonObject{{"kind", "voice"}} << "[voice]";
    }
    void quoteBlock() {
        QFETCH(QJsonObject, quote);
        QFETCH(QString, shown);
        Message m = msg("m1", "text", "回复", false);
        m.replyTo = quote;
        TimelineView *v = show({input(m)});
        MessageLayout *l = v->layoutOf("m1");
        QCOMPARE(MessageLayout::quoteText(quote), shown);
        QVERIFY(!l->quoteRect().isNull());
        QSignalSpy clicked(v, &TimelineView::quoteClicked);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("m1", l->quoteRect()));
        // Only a quote with an id leads anywhere.
        QCOMPARE(clicked.count(), quote.contains("id") ? 1 : 0);
    }

    void groupReadCountsAndReaders() {
        Message none = msg("m_none", "text", "a", true, 1700000000000);
        Message three = msg("m_read3", "text", "b", true, 1700000001000);
        three.readCount = 3;
        TimelineView *v = show({input(three, true), input(none, true)});
        QVERIFY(v->layoutOf("m_none")->readText().isEmpty());
        QVERIFY(v->layoutOf("m_none")->readRect().isNull());
        MessageLayout *l = v->layoutOf("m_read3");
        QCOMPARE(l->readText(), QStringLiteral("3人已读"));
        QSignalSpy readers(v, &TimelineView::readersRequested);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("m_read3", l->readRect()));
        QCOMPARE(readers.count(), 1);
        QCOMPARE(readers.at(0).at(0).toString(), QStringLiteral("m_read3"));
        QCOMPARE(readers.at(0).at(1).toLongLong(), 3);

        ReadersDialog dlg("m_read3", 3);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("已读成员 (3人)"));
        QVERIFY(dlg.loading());
        QTRY_VERIFY(!dlg.loading());
        QCOMPARE(dlg.readerNames(), (QStringList{"甲", "乙", "丙"}));
        ReadersDialog empty("m_none", 1);
        QTRY_VERIFY(empty.showsEmpty());
        ReadersDialog failing("m_missing", 1);
        QTRY_VERIFY(failing.showsEmpty());
    }

    void unreadTurnsReadOnReceipt() {
        ConversationItem item;
        item.id = ConversationItem::p2pKey(kPeer);
        item.peerId = kPeer;
        item.name = QStringLiteral("张三");
        const auto task = TokenStore::save(QStringLiteral("t"), kMe);
        QTRY_COMPARE(TokenStore::userId().value_or(QString()), kMe);
        DesktopChatArea area(item);
        Message mine = msg("m_mine", "text", "在吗", true);
        area.insertPending(mine);
        TimelineView *v = show(area.bubbles());
        QCOMPARE(v->layoutOf("m_mine")->readText(), QStringLiteral("未读"));
        area.onWs("message_read", QJsonObject{{"message_ids", QJsonArray{"m_mine"}},
                                              {"reader_id", kPeer},
                                              {"chat_type", 1}});
        v->setItems(area.bubbles());
        QCOMPARE(v->layoutOf("m_mine")->readText(), QStringLiteral("已读"));
    }

    void voiceLabels_data() {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<QString>("label");
        QTest::newRow("missing") << QJsonValue() << "";
        QTest::newRow("seven") << QJsonValue(7) << "7\"";
        QTest::newRow("fraction rounds down") << QJsonValue(7.9) << "7\"";
        QTest::newRow("text") << QJsonValue("3.5") << "3\"";
        QTest::newRow("below one") << QJsonValue(0.6) << "";
        QTest::newRow("negative") << QJsonValue(-4) << "";
    }
    void voiceLabels() {
        QFETCH(QJsonValue, duration);
        QFETCH(QString, label);
        Message m = msg("v1", "voice", "", false);
        m.mediaUrl = QStringLiteral("/uploads/v/a.m4a");
        if (!duration.isNull()) {
            m.meta = QJsonObject{{"duration", duration}};
        }
        MessageLayout l(input(m));
        QCOMPARE(MessageLayout::voiceLabel(l.voiceSeconds()), label);
        QCOMPARE(l.voiceUrl(), AppConfig::instance().mediaBase() + "/v/a.m4a");
        l.layout(kWidth, false);
        QVERIFY(l.contentRect().width() >= 80 && l.contentRect().width() <= 200);
    }

    void cardNameAndClick() {
        Message named = msg("c1", "card", "备用名", false, 1700000001000);
        named.meta = QJsonObject{{"user_id", "u_card"}, {"nickname", ""}, {"xid", "card01"}};
        Message anonymous = msg("c2", "card", "无号", false, 1700000000000);
        anonymous.meta = QJsonObject{{"nickname", "某人"}};
        TimelineView *v = show({input(named), input(anonymous)});
        QCOMPARE(v->layoutOf("c1")->cardName(), QStringLiteral("备用名"));
        QCOMPARE(v->layoutOf("c2")->cardName(), QStringLiteral("某人"));
        QSignalSpy cards(v, &TimelineView::cardClicked);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          centreOf("c2", v->layoutOf("c2")->contentRect()));
        QCOMPARE(cards.count(), 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          centreOf("c1", v->layoutOf("c1")->contentRect()));
        QCOMPARE(cards.count(), 1);
        QCOMPARE(cards.at(0).at(0).toString(), QStringLiteral("u_card"));

        UserCardDialog card("u_card");
        QVERIFY(card.loading());
        QTRY_VERIFY(!card.loading());
        QCOMPARE(card.shownName(), QStringLiteral("名片人"));
        QCOMPARE(card.shownXid(), QStringLiteral("ID: card01"));
        QCOMPARE(card.shownSignature(), QStringLiteral("你好"));
        UserCardDialog missing("u_nobody");
        QTRY_VERIFY(!missing.loading());
        QCOMPARE(missing.shownName(), QString());
    }

    void relativePicturePathLoadsFromMediaBase() {
        Message pic = msg("p1", "image", "", false);
        pic.mediaUrl = QStringLiteral("/uploads/pics/a.png");
        Message broken = msg("p2", "image", "", false, 1699999999000);
        broken.mediaUrl = QStringLiteral("/uploads/pics/missing.png");
        Message none = msg("p3", "image", "", false, 1699999998000);
        TimelineView *v = show({input(pic), input(broken), input(none)});
        MessageLayout *l = v->layoutOf("p1");
        QCOMPARE(l->imageUrl(), server_->baseUrl() + "/uploads/pics/a.png");
        QTRY_COMPARE(l->imageState(), MessageLayout::MediaState::Ready);
        // Decoded at the size shown, not at the file's size.
        QVERIFY(l->image().height() <= 2 * 150 + 1);
        QTRY_COMPARE(v->layoutOf("p2")->imageState(), MessageLayout::MediaState::Failed);
        QCOMPARE(v->layoutOf("p3")->shownText(), QStringLiteral("[图片]"));
        QSignalSpy opened(v, &TimelineView::imageClicked);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("p1", l->contentRect()));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), l->imageUrl());
    }

    // A picture on another address than our server's media is fetched only
    // when the user asks: the fetch would tell that address the chat is read.
    void pictureElsewhereWaitsForTheUser_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void pictureElsewhereWaitsForTheUser() {
        QFETCH(bool, keyboard);
        ImageCache::instance().clearMemory();
        // Same loopback server under another host name: not our media base.
        const QString elsewhere = QStringLiteral("http://localhost:%1/uploads/pics/a.png?k=%2")
                                      .arg(server_->port())
                                      .arg(keyboard);
        Message pic = msg("p1", "image", "", false);
        pic.mediaUrl = elsewhere;
        const auto fetched = [this] {
            int n = 0;
            for (const auto &r : server_->requests()) {
                n += r.header("host").startsWith("localhost") ? 1 : 0;
            }
            return n;
        };
        const int before = fetched();
        TimelineView *v = show({input(pic)});
        MessageLayout *l = v->layoutOf("p1");
        QCOMPARE(l->imageState(), MessageLayout::MediaState::Held);
        QVERIFY(l->accessibleText().contains(BubbleStyle::kLoadPicture));
        QTest::qWait(100);
        QCOMPARE(fetched(), before);
        QSignalSpy opened(v, &TimelineView::imageClicked);
        if (keyboard) {
            v->setFocus();
            v->setFocusedIndex(0);
            QTest::keyClick(v, Qt::Key_Return);
        } else {
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, centreOf("p1", l->contentRect()));
        }
        QTRY_COMPARE(l->imageState(), MessageLayout::MediaState::Ready);
        QCOMPARE(fetched(), before + 1);
        QCOMPARE(opened.count(), 0);  // the click loaded it; the next one opens it
    }

    void oversizedPictureIsRefused() {
        Message pic = msg("p1", "image", "", false);
        pic.mediaUrl = QStringLiteral("/uploads/pics/a.png");
        const qint64 side = 1 << 15;  // 32768² × 4 bytes is far over any allocation limit
        pic.meta = QJsonObject{{"width", side}, {"height", side}};
        TimelineView *v = show({input(pic)});
        QVERIFY(v->layoutOf("p1")->imageTooLarge());
        QCOMPARE(v->layoutOf("p1")->imageState(), MessageLayout::MediaState::Failed);
    }

    // Sizes no picture has are not believed: the bubble is measured as for a
    // picture of unknown size (the arithmetic on them would overflow).
    void pictureSizeBeyondBeliefIsIgnored() {
        Message pic = msg("p1", "image", "", false);
        pic.mediaUrl = QStringLiteral("/uploads/pics/a.png");
        pic.meta = QJsonObject{{"width", 1e17}, {"height", 1e17}};
        Message plain = msg("p2", "image", "", false, 1699999999000);
        plain.mediaUrl = QStringLiteral("/uploads/pics/a.png");
        TimelineView *v = show({input(pic), input(plain)});
        QVERIFY(!v->layoutOf("p1")->imageTooLarge());
        QCOMPARE(v->rectOf("p1").size(), v->rectOf("p2").size());
    }

    void recalledLine_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("text");
        QTest::newRow("mine") << true << "你撤回了一条消息";
        QTest::newRow("theirs") << false << "张三撤回了一条消息";
    }
    void recalledLine() {
        QFETCH(bool, mine);
        QFETCH(QString, text);
        Message m = msg("r1", "text", "秘密", mine);
        m.recalled = true;
        TimelineView *v = show({input(m)});
        QCOMPARE(v->layoutOf("r1")->accessibleText(), text);
        QVERIFY(!v->layoutOf("r1")->selectable());
        QSignalSpy menu(v, &TimelineView::contextMenuRequested);
        QTest::mouseClick(v->viewport(), Qt::RightButton, {}, v->rectOf("r1").center());
        QCOMPARE(menu.count(), 0);
    }

    void pendingAndFailedMarks() {
        Message sending = msg("tmp_a", "text", "发送中的", true, 1700000002000);
        sending.status = Message::Sending;
        sending.clientMsgId = QStringLiteral("a");
        Message failed = msg("tmp_b", "text", "失败的", true, 1700000001000);
        failed.status = Message::Failed;
        failed.clientMsgId = QStringLiteral("b");
        Message sent = msg("m_ok", "text", "好了", true, 1700000000000);
        TimelineView *v = show({input(failed), input(sending), input(sent)});
        QVERIFY(!v->layoutOf("tmp_a")->retryRect().isNull());  // the spinner
        QVERIFY(v->layoutOf("tmp_a")->readText().isEmpty());
        QVERIFY(v->layoutOf("tmp_a")->accessibleText().contains("发送中"));
        QVERIFY(v->layoutOf("tmp_b")->accessibleText().contains("点击重试"));
        QVERIFY(v->layoutOf("m_ok")->retryRect().isNull());
        QCOMPARE(v->layoutOf("m_ok")->readText(), QStringLiteral("未读"));
        QSignalSpy retry(v, &TimelineView::retryRequested);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          centreOf("tmp_a", v->layoutOf("tmp_a")->retryRect()));
        QCOMPARE(retry.count(), 0);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          centreOf("tmp_b", v->layoutOf("tmp_b")->retryRect()));
        QCOMPARE(retry.count(), 1);
        QCOMPARE(retry.at(0).at(0).toString(), QStringLiteral("b"));
    }

    void linksOpenAndTextCopies() {
        QList<QUrl> opened;
        LinkText::setOpener([&](const QUrl &u) {
            opened << u;
            return true;
        });
        const QString text = QStringLiteral("看 www.example.com。好的");
        TimelineView *v = show({input(msg("t1", "text", text, false))});
        MessageLayout *l = v->layoutOf("t1");
        const QRect r = v->rectOf("t1");
        // Find a point over the address by walking the text row.
        QPoint onLink;
        for (int x = l->contentRect().left(); x < l->contentRect().right(); ++x) {
            const QPoint local(x, l->contentRect().center().y());
            if (l->hitTest(local).kind == BubbleHit::Link) {
                onLink = local;
                break;
            }
        }
        QVERIFY(!onLink.isNull());
        QCOMPARE(l->hitTest(onLink).value, QStringLiteral("www.example.com"));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.topLeft() + onLink);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0), QUrl("https://www.example.com"));
        LinkText::setOpener({});

        // Drag over the whole text, then Ctrl+C.
        const QPoint from =
            r.topLeft() + QPoint(l->contentRect().left() + 13, l->contentRect().center().y());
        const QPoint to =
            r.topLeft() + QPoint(l->contentRect().right() - 2, l->contentRect().center().y());
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, v->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &move);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, to);
        QVERIFY(!v->selectedText().isEmpty());
        QVERIFY(text.contains(v->selectedText()));
        QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), v->selectedText());
    }

    void jumpButtonBadge_data() {
        QTest::addColumn<int>("unseen");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("three") << 3 << "3";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
    }
    void jumpButtonBadge() {
        QFETCH(int, unseen);
        QFETCH(QString, badge);
        QList<BubbleInput> items;
        for (int i = 0; i < 60; ++i) {
            items << input(msg(QStringLiteral("m%1").arg(i), "text",
                               QStringLiteral("第%1条").arg(i), i % 2 == 0,
                               1700000000000 - i * 1000));
        }
        TimelineView *v = show(items);
        QCOMPARE(v->distanceFromBottom(), 0);
        QVERIFY(!v->jumpButtonVisible());
        v->verticalScrollBar()->setValue(0);
        QVERIFY(v->jumpButtonVisible());
        v->setUnseenCount(unseen);
        QCOMPARE(v->badgeText(), badge);
        QSignalSpy jump(v, &TimelineView::jumpClicked);
        QTest::mouseClick(v->jumpButton(), Qt::LeftButton);
        QCOMPARE(jump.count(), 1);
    }

    void jumpButtonClearOfMyAvatars() {
        QList<BubbleInput> items;
        for (int i = 0; i < 60; ++i) {
            items << input(msg(QStringLiteral("m%1").arg(i), "text",
                               QStringLiteral("第%1条").arg(i), true, 1700000000000 - i * 1000));
        }
        TimelineView *v = show(items);
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() - 400);
        QVERIFY(v->jumpButtonVisible());
        const QRect button = v->jumpButton()->geometry();
        int seen = 0;
        for (int i = 0; i < v->count(); ++i) {
            const QString id = v->messageIdAt(i);
            const QRect row = v->rectOf(id);
            const QRect avatar = v->layoutOf(id)->avatarRect().translated(row.topLeft());
            const QRect inView(v->viewport()->mapTo(v, avatar.topLeft()), avatar.size());
            // The column of avatars, however far the rows scroll.
            const QRect column(inView.left(), 0, inView.width(), v->height());
            QVERIFY2(!column.intersects(button), qPrintable(id));
            ++seen;
        }
        QVERIFY(seen > 0);
    }

    void anchorsAndDivider() {
        QList<BubbleInput> items;
        for (int i = 0; i < 40; ++i) {
            items << input(msg(QStringLiteral("m%1").arg(i), "text",
                               QStringLiteral("第%1条").arg(i), false, 1700000000000 - i * 1000));
        }
        TimelineView *v = show(items);
        v->setDividerIndex(2);
        const QRect d2 = v->rectOf("m1");
        const QRect d3 = v->rectOf("m2");
        QVERIFY(d3.bottom() + 32 < d2.top());  // the divider sits between them
        // Reading in the middle: an older page above must not move the row.
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 2);
        const int before = v->messageIndexAt(QPoint(10, 5));
        const QString id = QStringLiteral("m%1").arg(before);
        const int y = v->rectOf(id).top();
        for (int i = 40; i < 70; ++i) {
            items << input(msg(QStringLiteral("m%1").arg(i), "text",
                               QStringLiteral("第%1条").arg(i), false, 1700000000000 - i * 1000));
        }
        v->setItems(items);
        QCOMPARE(v->rectOf(id).top(), y);
        // Screen readers see every message.
        QCOMPARE(v->accessibleTextAt(0),
                 QStringLiteral("张三，第0条，") + v->layoutOf("m0")->timeText());
    }

    // Messages added at either end in pieces (a burst at the bottom, pages at
    // the top) give the same rows as the whole list given at once.
    void piecesEqualTheWhole_data() {
        QTest::addColumn<int>("first");  // shown first: [first, first + initial)
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("newerStep");  // then newer ones this many at a time
        QTest::addColumn<int>("olderStep");  // and older pages of this size
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("divider");  // index in the whole list, -1: none
        QTest::newRow("burst one by one") << 50 << 10 << 1 << 0 << false << -1;
        QTest::newRow("pages back under the slot") << 0 << 10 << 0 << 10 << true << -1;
        QTest::newRow("both ends, divider kept") << 25 << 5 << 3 << 7 << true << 30;
        QTest::newRow("from nothing") << 60 << 0 << 4 << 0 << false << -1;
    }
    void piecesEqualTheWhole() {
        QFETCH(int, first);
        QFETCH(int, initial);
        QFETCH(int, newerStep);
        QFETCH(int, olderStep);
        QFETCH(bool, hasMore);
        QFETCH(int, divider);
        TimeDisplay::setNowProvider([] { return bj(2026, 3, 14, 12, 0); });
        constexpr int kCount = 60;
        QList<BubbleInput> all;
        for (int i = 0; i < kCount; ++i) {
            // Several a day, over a few days; some long enough to wrap.
            const qint64 at = bj(2026, 3, 14, 11, 0) - qint64(i) * 5 * 3600 * 1000;
            all << input(msg(QStringLiteral("p%1").arg(i), "text",
                             QString(1 + (i * 37) % 90, QChar(0x6C49)), i % 4 == 0, at));
        }
        TimelineView whole;
        whole.resize(kWidth, kHeight);
        whole.show();
        whole.setTopSlot(hasMore, false);
        whole.setItems(all);
        whole.setDividerIndex(divider);

        TimelineView *v = show(all.mid(first, initial));
        v->setTopSlot(hasMore, false);
        int newest = first;
        int oldest = first + initial;  // one past
        v->setDividerIndex(divider >= 0 ? divider - first : -1);
        while (newest > 0 || (olderStep > 0 && oldest < kCount)) {
            if (newerStep > 0 && newest > 0) {
                const int from = std::max(0, newest - newerStep);
                v->addNewer(all.mid(from, newest - from));
                newest = from;
                v->setDividerIndex(divider >= 0 ? divider - newest : -1);
            } else if (newerStep == 0) {
                newest = 0;
            }
            if (olderStep > 0 && oldest < kCount) {
                const int to = std::min(kCount, oldest + olderStep);
                v->addOlder(all.mid(oldest, to - oldest));
                oldest = to;
            }
        }
        QCoreApplication::processEvents();  // the scroll bars settle
        whole.scrollToBottom();
        QCOMPARE(v->count(), whole.count());
        QCOMPARE(v->daySeparators(), whole.daySeparators());
        QCOMPARE(v->verticalScrollBar()->maximum(), whole.verticalScrollBar()->maximum());
        QCOMPARE(v->distanceFromBottom(), 0);  // followed the newest end throughout
        for (int i = 0; i < kCount; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            QCOMPARE(v->indexOfMessage(id), i);
            QCOMPARE(v->messageIdAt(i), id);
            QCOMPARE(v->rectOf(id), whole.rectOf(id));
        }
        const QPoint probe(kWidth / 2, kHeight / 3);
        QCOMPARE(v->messageIndexAt(probe), whole.messageIndexAt(probe));
        // Reading in the middle: neither a page above nor a burst below moves the row.
        QList<BubbleInput> more;
        for (int i = kCount; i < kCount + 10; ++i) {
            more << input(msg(QStringLiteral("p%1").arg(i), "text", QStringLiteral("旧"), false,
                              bj(2026, 3, 1, 10, 0) - i * 1000));
        }
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 2);
        const QString read = v->messageIdAt(v->messageIndexAt(QPoint(10, kHeight / 2)));
        const int y = v->rectOf(read).top();
        v->addOlder(more);
        QCOMPARE(v->rectOf(read).top(), y);
        v->addNewer(
            {input(msg("fresh", "text", QStringLiteral("新"), false, bj(2026, 3, 14, 11, 30)))});
        QCOMPARE(v->rectOf(read).top(), y);
        QCOMPARE(v->indexOfMessage("fresh"), 0);
        QCOMPARE(v->count(), kCount + 11);
    }

    // Messages taken off either end (a long chat keeps a window in memory)
    // leave the rows of the rest as if only the rest had been given, and
    // the message being read does not move.
    void droppingAnEndLeavesTheRest_data() {
        QTest::addColumn<int>("newest");   // taken off the newest end
        QTest::addColumn<int>("oldest");   // and off the oldest
        QTest::addColumn<int>("divider");  // index in the whole list, -1: none
        QTest::newRow("newest end") << 12 << 0 << -1;
        QTest::newRow("oldest end") << 0 << 15 << -1;
        QTest::newRow("divider kept below") << 0 << 10 << 5;
        QTest::newRow("divider kept above") << 8 << 0 << 20;
        QTest::newRow("divider dropped") << 8 << 0 << 4;
        QTest::newRow("divider dropped at the top") << 0 << 20 << 45;
    }
    void droppingAnEndLeavesTheRest() {
        QFETCH(int, newest);
        QFETCH(int, oldest);
        QFETCH(int, divider);
        TimeDisplay::setNowProvider([] { return bj(2026, 3, 14, 12, 0); });
        constexpr int kCount = 60;
        QList<BubbleInput> all;
        for (int i = 0; i < kCount; ++i) {
            const qint64 at = bj(2026, 3, 14, 11, 0) - qint64(i) * 5 * 3600 * 1000;
            all << input(msg(QStringLiteral("p%1").arg(i), "text",
                             QString(1 + (i * 37) % 90, QChar(0x6C49)), i % 4 == 0, at));
        }
        TimelineView *v = show(all);
        v->setTopSlot(true, false);
        v->setDividerIndex(divider);
        v->setFollowsNewest(false);
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 2);
        const QString read = v->messageIdAt(v->messageIndexAt(QPoint(10, kHeight / 2)));
        const int y = v->rectOf(read).top();
        v->dropNewest(newest);
        v->dropOldest(oldest);
        QCOMPARE(v->rectOf(read).top(), y);

        const QList<BubbleInput> rest = all.mid(newest, kCount - newest - oldest);
        const int kept = divider - newest;
        const int restDivider = kept > 0 && kept < int(rest.size()) ? kept : -1;
        v->setDividerIndex(restDivider);  // as the chat tells it again
        TimelineView whole;
        whole.resize(kWidth, kHeight);
        whole.show();
        whole.setTopSlot(true, false);
        whole.setItems(rest);
        whole.setDividerIndex(restDivider);
        QCoreApplication::processEvents();
        v->scrollToBottom();
        whole.scrollToBottom();
        QCOMPARE(v->count(), whole.count());
        QCOMPARE(v->daySeparators(), whole.daySeparators());
        QCOMPARE(v->verticalScrollBar()->maximum(), whole.verticalScrollBar()->maximum());
        for (int i = 0; i < int(rest.size()); ++i) {
            const QString id = rest.at(i).message.id;
            QCOMPARE(v->indexOfMessage(id), i);
            QCOMPARE(v->rectOf(id), whole.rectOf(id));
        }
        QCOMPARE(v->indexOfMessage(QStringLiteral("p%1").arg(newest > 0 ? 0 : kCount - 1)), -1);
    }

    // A few emoji and nothing else are drawn larger; the same with a letter is
    // plain text.
    void emojiOnlyIsLarger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("larger");
        QTest::newRow("one") << QStringLiteral("😀") << true;
        QTest::newRow("three, spaced") << QStringLiteral("😀 👍🏽 🇨🇳") << true;
        QTest::newRow("joined family counts once") << QStringLiteral("👨‍👩‍👧") << true;
        QTest::newRow("four") << QStringLiteral("😀😁😂🤣") << false;
    }
    void emojiOnlyIsLarger() {
        QFETCH(QString, text);
        QFETCH(bool, larger);
        MessageLayout emoji(input(msg("e1", "text", text, false)));
        MessageLayout withLetter(input(msg("e2", "text", text + QStringLiteral("a"), false)));
        const int h = emoji.layout(kWidth, false);
        const int plain = withLetter.layout(kWidth, false);
        QCOMPARE(emoji.emojiOnly(), larger);
        QCOMPARE(h > plain, larger);
        if (!larger) {
            QCOMPARE(h, plain);
        }
    }

    void daySeparators_data() {
        QTest::addColumn<QList<qint64>>("times");  // newest first
        QTest::addColumn<QStringList>("labels");   // top to bottom
        QTest::addColumn<QList<int>>("below");     // index of the message under each label

        QTest::newRow("one day, morning to night")
            << QList<qint64>{bj(2026, 3, 14, 23, 59), bj(2026, 3, 14, 8, 0), bj(2026, 3, 14, 0, 0)}
            << QStringList{} << QList<int>{};
        QTest::newRow("across midnight")
            << QList<qint64>{bj(2026, 3, 14, 0, 1), bj(2026, 3, 13, 23, 59)} << QStringList{"今天"}
            << QList<int>{0};
        QTest::newRow("a week back and a year back")
            << QList<qint64>{bj(2026, 3, 14, 9, 0), bj(2026, 3, 14, 8, 0), bj(2026, 3, 11, 10, 0),
                             bj(2026, 2, 1, 10, 0), bj(2025, 12, 1, 10, 0)}
            << QStringList{"2月1日", "星期三", "今天"} << QList<int>{3, 2, 1};
    }
    void daySeparators() {
        QFETCH(QList<qint64>, times);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, below);
        TimeDisplay::setNowProvider([] { return bj(2026, 3, 14, 12, 0); });
        QList<BubbleInput> items;
        for (int i = 0; i < times.size(); ++i) {
            items << input(
                msg(QStringLiteral("d%1").arg(i), "text", QStringLiteral("早"), false, times[i]));
        }
        TimelineView *v = show(items);
        QCOMPARE(v->daySeparators(), labels);
        for (int i = 0; i + 1 < times.size(); ++i) {
            const QRect newer = v->rectOf(QStringLiteral("d%1").arg(i));
            const QRect older = v->rectOf(QStringLiteral("d%1").arg(i + 1));
            const int at = int(below.indexOf(i));
            const int gap = newer.top() - older.bottom() - 1;
            QCOMPARE(gap, at < 0 ? 0 : BubbleStyle::kDaySeparatorHeight);
            if (at >= 0) {
                // The label is no message row, and rows on both sides still hit.
                QCOMPARE(v->messageIndexAt(QPoint(kWidth / 2, older.bottom() + gap / 2)), -1);
                QVERIFY(v->accessibleTextAt(i).startsWith(labels[at] + QStringLiteral("，")));
            } else {
                QVERIFY(v->accessibleTextAt(i).startsWith(QStringLiteral("张三，")));
            }
            QCOMPARE(v->messageIndexAt(newer.center()), i);
            QCOMPARE(v->messageIndexAt(older.center()), i + 1);
        }
        if (QTest::currentDataTag() == QByteArray("a week back and a year back")) {
            v->grab().save(QDir::temp().filePath("tovi-day-separators.png"));
        }
    }
};

QTEST_MAIN(TestBubbles)
#include "test_bubbles.moc"

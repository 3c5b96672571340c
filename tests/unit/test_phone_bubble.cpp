#include "utils/phone_bubble.h"

#include <QJsonObject>
#include <QtTest>

using namespace PhoneBubble;
using Kind = Status::Kind;

namespace {
Message mine(int status, qint64 readCount = 0, bool readByPeer = false) {
    Message m;
    m.id = QStringLiteral("m1");
    m.kind = QStringLiteral("text");
    m.status = status;
    m.readCount = readCount;
    m.readByPeer = readByPeer ? 1 : 0;
    return m;
}
}  // namespace

class TestPhoneBubble : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void status_data() {
        QTest::addColumn<Message>("m");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("pending: spinner, no text")
            << mine(Message::Sending) << true << false << int(Kind::Sending) << "";
        QTest::newRow("failed: retry, also in groups")
            << mine(Message::Failed, 3) << true << true << int(Kind::Failed) << "点击重试";
        QTest::newRow("group, nobody read: nothing")
            << mine(Message::Sent, 0) << true << true << int(Kind::None) << "";
        QTest::newRow("group, one reader")
            << mine(Message::Sent, 1) << true << true << int(Kind::Read) << "1 人已读";
        QTest::newRow("group ignores the peer flag")
            << mine(Message::Sent, 0, true) << true << true << int(Kind::None) << "";
        QTest::newRow("one-to-one read")
            << mine(Message::Sent, 0, true) << true << false << int(Kind::Read) << "已读";
        QTest::newRow("one-to-one unread")
            << mine(Message::Sent, 5) << true << false << int(Kind::Unread) << "未读";
        QTest::newRow("others' messages carry no status")
            << mine(Message::Failed) << false << false << int(Kind::None) << "";
    }
    void status() {
        QFETCH(Message, m);
        QFETCH(bool, isMine);
        QFETCH(bool, group);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const Status s = statusOf(m, isMine, group);
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.text, text);
    }

    // Each row: what a rule gave and what it should give.
    void texts_data() {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("want");
        auto width = [](int s) { return QString::number(voiceWidth(s)); };
        QTest::newRow("voice 0 s: narrowest") << width(0) << "80";
        QTest::newRow("voice 10 s") << width(10) << "120";
        QTest::newRow("voice 35 s: widest") << width(35) << "220";
        QTest::newRow("voice 600 s: still widest") << width(600) << "220";
        QTest::newRow("voice broken negative length") << width(-4) << "80";
        QTest::newRow("label at 0 keeps the mark") << voiceLabel(0) << "0\"";
        QTest::newRow("label") << voiceLabel(7) << "7\"";
        QTest::newRow("label playing") << voiceLabel(7, 2) << "2\" / 7\"";
        QTest::newRow("label playing past the end") << voiceLabel(3, 4) << "3\" / 3\"";
        QTest::newRow("recall of mine") << recalledText(true, "小明") << "你撤回了一条消息";
        QTest::newRow("recall of others") << recalledText(false, "小明") << "小明撤回了一条消息";
        QTest::newRow("recall, sender unknown") << recalledText(false, " ") << "对方撤回了一条消息";

        // sender_name, from_nickname, kind, content; empty ones are left out.
        auto quote = [](const char *name, const char *nick, const char *kind,
                        const char *content) -> QString {
            QJsonObject o;
            const QList<QPair<QString, QString>> fields{{"sender_name", name},
                                                        {"from_nickname", nick},
                                                        {"kind", kind},
                                                        {"content", content}};
            for (const auto &[key, value] : fields) {
                if (!value.isEmpty()) {
                    o.insert(key, value);
                }
            }
            const QuoteLines q = quoteLines(o);
            return q.name + QLatin1Char('|') + q.text;
        };
        QTest::newRow("quote: sender_name first") << quote("甲", "乙", "", "hi") << "甲|hi";
        QTest::newRow("quote: nickname when no sender_name")
            << quote("", "乙", "image", "x.png") << "乙|[图片]";
        QTest::newRow("quote: no name, voice") << quote("", "", "voice", "") << "|[语音]";
        QTest::newRow("quote: video") << quote("", "", "video", "") << "|[视频]";
        QTest::newRow("quote: file with its name")
            << quote("", "", "file", "a.pdf") << "|[文件] a.pdf";
        QTest::newRow("quote: card with its name") << quote("", "", "card", "丙") << "|[名片] 丙";
        QTest::newRow("quote: text on one line") << quote("", "", "text", "a\nb") << "|a b";
    }
    void texts() {
        QFETCH(QString, got);
        QFETCH(QString, want);
        QCOMPARE(got, want);
    }
};

QTEST_GUILESS_MAIN(TestPhoneBubble)
#include "test_phone_bubble.moc"

// Which message texts count as emoji only (shown larger in a bubble).

#include "utils/emoji_text.h"

#include <QtTest>

class TestEmojiText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emojiOnlyCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("one") << QStringLiteral("😀") << 1;
        QTest::newRow("three") << QStringLiteral("😀😂👍") << 3;
        QTest::newRow("white space around and between") << QStringLiteral(" 😀 🎉\n") << 2;
        QTest::newRow("skin tone") << QStringLiteral("👍🏽") << 1;
        QTest::newRow("joined family") << QStringLiteral("👨\u200D👩\u200D👧") << 1;
        QTest::newRow("rainbow flag") << QStringLiteral("🏳\uFE0F\u200D🌈") << 1;
        QTest::newRow("country flags") << QStringLiteral("🇨🇳🇯🇵") << 2;
        QTest::newRow("subdivision flag")
            << QStringLiteral("🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")
            << 1;
        QTest::newRow("text symbol made emoji") << QStringLiteral("\u2639\uFE0F") << 1;
        QTest::newRow("heart") << QStringLiteral("\u2764\uFE0F") << 1;
        QTest::newRow("keycap") << QStringLiteral("1\uFE0F\u20E3") << 1;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("spaces") << QStringLiteral("  ") << 0;
        QTest::newRow("with Chinese") << QStringLiteral("好😀") << 0;
        QTest::newRow("with a letter") << QStringLiteral("😀a") << 0;
        QTest::newRow("digit") << QStringLiteral("1") << 0;
        QTest::newRow("copyright sign as text") << QStringLiteral("©") << 0;
        QTest::newRow("smiley as text") << QStringLiteral("\u263A") << 0;
        QTest::newRow("half a flag") << QStringLiteral("🇨") << 0;
        QTest::newRow("leading joiner") << QStringLiteral("\u200D😀") << 0;
        QTest::newRow("trailing joiner") << QStringLiteral("😀\u200D") << 0;
        QTest::newRow("lone style selector") << QStringLiteral("\uFE0F") << 0;
    }
    void emojiOnlyCount() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(EmojiText::emojiOnlyCount(text), count);
        QCOMPARE(EmojiText::isEmojiOnly(text), count > 0);
    }
};

QTEST_MAIN(TestEmojiText)
#include "test_emoji_text.moc"

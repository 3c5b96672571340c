#include "utils/display_text.h"

#include <QtTest>

class TestDisplayText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plain_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain name") << "张三 Zhang"
                                    << "张三 Zhang";
        QTest::newRow("right-to-left override")
            << QString::fromUtf8("invoice\u202Egpj.exe") << "invoicegpj.exe";
        QTest::newRow("embeddings, overrides and isolates")
            << QString::fromUtf8("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069")
            << "abcdefg";
        QTest::newRow("marks, zero-width space, soft hyphen, BOM")
            << QString::fromUtf8("a\u200Eb\u200Fc\u200Bd\u00ADe\uFEFFf") << "abcdef";
        QTest::newRow("terminal escape and line feed")
            << QString::fromUtf8("\x1b[31mred\nname") << "[31mredname";
        QTest::newRow("joiner inside an emoji sequence")
            << QString::fromUtf8("\U0001F469\u200D\U0001F4BB 程序员")
            << QString::fromUtf8("\U0001F469\u200D\U0001F4BB 程序员");
        QTest::newRow("joiner after a presentation selector")
            << QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")
            << QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525");
        QTest::newRow("joiner between letters") << QString::fromUtf8("a\u200Db") << "ab";
        QTest::newRow("joiner at the ends")
            << QString::fromUtf8("\u200D\U0001F600\u200D") << QString::fromUtf8("\U0001F600");
        const QString scotland = QString::fromUtf8(
            "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
        QTest::newRow("flag tags") << scotland << scotland;
        QTest::newRow("tags without a flag") << QString::fromUtf8("a\U000E0067\U000E0062") << "a";
        QTest::newRow("only invisible") << QString::fromUtf8("\u202E\u200B") << "";
    }
    void plain() {
        QFETCH(QString, in);
        QTEST(DisplayText::plain(in), "out");
    }

    void messageTextsKeepMarksButLoseBidiControls() {
        const QString in = QString::fromUtf8("看 https://a.cn/\u202Eexe.txt \u200E好");
        QCOMPARE(DisplayText::withoutBidiControls(in),
                 QString::fromUtf8("看 https://a.cn/exe.txt \u200E好"));
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "test_display_text.moc"

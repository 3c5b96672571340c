// Names from outside made into one safe file name: what is replaced, what is
// dropped, and how a name too long for a file system is cut.

#include "utils/safe_file_name.h"

#include <QtTest>

class TestSafeFileName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sanitize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        const QString x300 = QString(300, u'x');
        QTest::newRow("plain") << "报告.pdf"
                               << "报告.pdf";
        QTest::newRow("characters Windows refuses") << "a*b?c\"d<e>f|g:h.txt"
                                                    << "a_b_c_d_e_f_g_h.txt";
        QTest::newRow("separators") << "a/b\\c.txt"
                                    << "a_b_c.txt";
        QTest::newRow("control and format characters") << QString("a\tb\u200Ec.txt") << "a_bc.txt";
        QTest::newRow("right-to-left override shows no false extension")
            << QString::fromUtf8("photo\u202Egpj.exe") << "photogpj.exe";
        QTest::newRow("isolates and a byte order mark")
            << QString::fromUtf8("\uFEFF\u2067report\u2069.pdf") << "report.pdf";
        QTest::newRow("climbing path with a terminal escape")
            << QString::fromUtf8("../../../tmp/x\x1b[31m.sh") << "_.._.._tmp_x_[31m.sh";
        QTest::newRow("emoji sequence kept")
            << QString::fromUtf8("\U0001F469\u200D\U0001F4BB 笔记.txt")
            << QString::fromUtf8("\U0001F469\u200D\U0001F4BB 笔记.txt");
        QTest::newRow("leading dots") << "...profile"
                                      << "profile";
        QTest::newRow("trailing dots and spaces") << "name. . "
                                                  << "name";
        QTest::newRow("nothing left") << " . "
                                      << "<fallback>";
        QTest::newRow("long name keeps its extension")
            << QString(x300 + ".pdf") << QString(QString(196, u'x') + ".pdf");
        QTest::newRow("long name without extension") << QString(300, u'y') << QString(200, u'y');
        QTest::newRow("tail too long to be an extension")
            << QString(QString(190, u'a') + "." + QString(20, u'b'))
            << QString(QString(190, u'a') + "." + QString(9, u'b'));
        // 240 bytes of UTF-8 at most: 78 characters of three bytes and ".pdf".
        QTest::newRow("long Chinese name")
            << QString(QString(150, u'报') + ".pdf") << QString(QString(78, u'报') + ".pdf");
        QTest::newRow("emoji never cut in half") << QString(QString("😀").repeated(150) + ".txt")
                                                 << QString(QString("😀").repeated(59) + ".txt");
        QTest::newRow("space left at the cut goes")
            << QString(QString(195, u'x') + "      .pdf") << QString(QString(195, u'x') + ".pdf");
    }
    void sanitize() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        const QString got = SafeFileName::sanitize(name, QStringLiteral("<fallback>"));
        QCOMPARE(got, safe);
        QVERIFY(got.size() <= 200);
        QVERIFY(got.toUtf8().size() <= 240);
    }
};

QTEST_GUILESS_MAIN(TestSafeFileName)
#include "test_safe_file_name.moc"

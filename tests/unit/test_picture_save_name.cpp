#include "utils/picture_save_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPictureSaveName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameTellsTheChatAndTheTime_data() {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        const QString png = QStringLiteral("https://h/uploads/image/202612/ab12.png");
        QTest::newRow("person") << QStringLiteral("林小溪") << png
                                << QStringLiteral("汀语图片_林小溪_20261224_183000.png");
        QTest::newRow("no chat name")
            << QString() << png << QStringLiteral("汀语图片_20261224_183000.png");
        QTest::newRow("separators in the name")
            << QStringLiteral("a/b\\c:d") << png
            << QStringLiteral("汀语图片_a_b_c_d_20261224_183000.png");
        QTest::newRow("spaces and a line break")
            << QStringLiteral(" 周末\n 爬山 群 ") << png
            << QStringLiteral("汀语图片_周末_爬山_群_20261224_183000.png");
        QTest::newRow("dots only")
            << QStringLiteral("..") << png << QStringLiteral("汀语图片_20261224_183000.png");
        QTest::newRow("jpeg with a query")
            << QStringLiteral("王") << QStringLiteral("/uploads/x/photo.JPEG?v=2")
            << QStringLiteral("汀语图片_王_20261224_183000.jpeg");
        QTest::newRow("no extension") << QStringLiteral("王") << QStringLiteral("/uploads/x/y")
                                      << QStringLiteral("汀语图片_王_20261224_183000.jpg");
        QTest::newRow("not a picture extension")
            << QStringLiteral("王") << QStringLiteral("/uploads/x/y.exe")
            << QStringLiteral("汀语图片_王_20261224_183000.jpg");
        QTest::newRow("long name is cut")
            << QString(60, QChar(u'长')) << png
            << QStringLiteral("汀语图片_") + QString(40, QChar(u'长')) +
                   QStringLiteral("_20261224_183000.png");
    }

    void nameTellsTheChatAndTheTime() {
        QFETCH(QString, chat);
        QFETCH(QString, url);
        QFETCH(QString, name);
        const QDateTime at(QDate(2026, 12, 24), QTime(18, 30, 0));
        QCOMPARE(PictureSaveName::forPicture(chat, url, at), name);
    }

    void folderFallsBackInOrder() {
        QTemporaryDir root;
        const QString pictures = root.filePath(QStringLiteral("Pictures"));
        const QString downloads = root.filePath(QStringLiteral("Downloads"));
        const QString home = root.path();
        const QStringList order{pictures, downloads, home};
        QCOMPARE(PictureSaveName::firstUsableFolder(order), QDir::cleanPath(home));
        QVERIFY(QDir().mkpath(downloads));
        QCOMPARE(PictureSaveName::firstUsableFolder(order), downloads);
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(PictureSaveName::firstUsableFolder(order), pictures);
        // A file of that name is no folder.
        QVERIFY(QDir(pictures).removeRecursively());
        QFile blocker(pictures);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(PictureSaveName::firstUsableFolder(order), downloads);
        QCOMPARE(PictureSaveName::firstUsableFolder({QString(), pictures, downloads}), downloads);
    }
};

QTEST_GUILESS_MAIN(TestPictureSaveName)
#include "test_picture_save_name.moc"

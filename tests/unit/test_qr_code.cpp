// QR codes read back by a real decoder: the text that goes in comes out.

#include "qr_decode.h"
#include "utils/qr_code.h"
#include "utils/tovi_link.h"

#include <QtTest>

class TestQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::newRow("add link") << ToviLink::addFriendText("tv12345678") << 220;
        QTest::newRow("user link") << ToviLink::userText("abc_def") << 180;
        QTest::newRow("chinese") << QStringLiteral("汀语：你好") << 300;
        QTest::newRow("long") << QString(600, 'x') << 600;
    }
    void roundTrip() {
        QFETCH(QString, text);
        QFETCH(int, side);
        const QImage img = QrCode::fitted(text, side);
        QCOMPARE(img.size(), QSize(side, side));
        QCOMPARE(tovi_test::decodeQr(img), QStringList{text});
    }

    void quietZoneAndScale() {
        const QImage one = QrCode::image(QStringLiteral("tovi://user/a"), 1);
        const QImage four = QrCode::image(QStringLiteral("tovi://user/a"), 4);
        QCOMPARE(four.width(), one.width() * 4);
        // The margin readers need is white all round.
        for (int i = 0; i < QrCode::kQuietModules * 4; ++i) {
            QCOMPARE(four.pixelColor(i, four.height() / 2), QColor(Qt::white));
        }
    }

    void tooLongIsNull() { QVERIFY(QrCode::image(QString(8000, 'x')).isNull()); }
};

QTEST_GUILESS_MAIN(TestQrCode)
#include "test_qr_code.moc"

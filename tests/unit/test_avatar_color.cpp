#include "theme/app_theme.h"
#include "utils/avatar_color.h"

#include <QtTest>

class TestAvatarColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixed expectations: a name's colour must never change between runs,
    // machines or releases.
    void fixedColours_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("empty") << "" << 2166136261u << AppTheme::argb(0xFF07C160);
        QTest::newRow("a") << "a" << 0xE40C292Cu << AppTheme::argb(0xFF722ED1);
        QTest::newRow("张三") << "张三" << 0x390187FBu << AppTheme::argb(0xFFFAAD14);
        QTest::newRow("id 10086") << "10086" << 0xF6E042EEu << AppTheme::argb(0xFFEB2F96);
        QTest::newRow("group name") << "汀语产品群" << 0x4857E555u << AppTheme::argb(0xFF13C2C2);
    }
    void fixedColours() {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QFETCH(QColor, colour);
        QCOMPARE(stableTextHash(text), hash);
        QCOMPARE(avatarColorFor(text), colour);
    }

    void everyColourIsFromThePalette() {
        for (int i = 0; i < 200; ++i) {
            const QColor c = avatarColorFor(QString::number(i));
            QVERIFY(std::find(AppTheme::avatarPalette.begin(), AppTheme::avatarPalette.end(), c) !=
                    AppTheme::avatarPalette.end());
        }
    }
};

QTEST_GUILESS_MAIN(TestAvatarColor)
#include "test_avatar_color.moc"

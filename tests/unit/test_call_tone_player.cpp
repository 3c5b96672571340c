#include "services/call_tone_player.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "services/app_config.h"

class TestCallTonePlayer : public QObject {
    Q_OBJECT

    static qint16 sample(const QByteArray &wav, int i) {
        return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i);
    }
    static quint32 u32(const QByteArray &wav, int off) {
        return qFromLittleEndian<quint32>(wav.constData() + off);
    }
    static quint16 u16(const QByteArray &wav, int off) {
        return qFromLittleEndian<quint16>(wav.constData() + off);
    }

    QTemporaryDir tmp_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        // The player writes into the temporary folder; keep it out of /tmp.
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
    }

    void headerIsPcmMono16k() {
        const QByteArray wav = CallTonePlayer::_buildWav();
        QCOMPARE(wav.size(), 84844);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(u32(wav, 4), 84800u + 36u);
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(wav, 16), 16u);
        QCOMPARE(u16(wav, 20), quint16(1));
        QCOMPARE(u16(wav, 22), quint16(1));
        QCOMPARE(u32(wav, 24), 16000u);
        QCOMPARE(u32(wav, 28), 32000u);
        QCOMPARE(u16(wav, 32), quint16(2));
        QCOMPARE(u16(wav, 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(wav, 40), 84800u);
    }

    // Values at the edges of both bursts: the ramps, the truncation toward
    // zero, and the phase that runs from the start of the file.
    void burstSamples_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::newRow("first sample, ramp at 0") << 0 << 0;
        QTest::newRow("ramp 1/160") << 1 << 23;
        QTest::newRow("ramp 4/160") << 4 << 350;
        QTest::newRow("last ramp-up sample") << 159 << 15700;
        QTest::newRow("full level") << 160 << 12931;
        QTest::newRow("negative peak truncated toward zero") << 1009 << -21997;
        QTest::newRow("full level before fall") << 6240 << -12931;
        QTest::newRow("fall 159/160") << 6241 << -15700;
        QTest::newRow("fall 1/160") << 6399 << -23;
        QTest::newRow("pause starts") << 6400 << 0;
        QTest::newRow("pause ends") << 10399 << 0;
        QTest::newRow("second burst, phase from file start") << 10401 << 23;
        QTest::newRow("second burst last") << 16799 << -23;
        QTest::newRow("long pause") << 16800 << 0;
        QTest::newRow("last sample") << 42399 << 0;
    }
    void burstSamples() {
        QFETCH(int, index);
        QFETCH(int, value);
        static const QByteArray wav = CallTonePlayer::_buildWav();
        QCOMPARE(int(sample(wav, index)), value);
    }

    void pausesAreSilentAndBurstsBounded() {
        const QByteArray wav = CallTonePlayer::_buildWav();
        int peak = 0;
        for (int i = 0; i < 42400; ++i) {
            const int v = sample(wav, i);
            const bool inBurst = (i < 6400) || (i >= 10400 && i < 16800);
            if (!inBurst && v != 0) {
                QFAIL(qPrintable(QStringLiteral("sample %1 is %2 in a pause").arg(i).arg(v)));
            }
            peak = std::max(peak, std::abs(v));
        }
        QCOMPARE(peak, 22000);
    }

    void fileWrittenOnceAndRecreatedAfterDeletion() {
        CallTonePlayer player;
        const QString path = player._ensureWav();
        QCOMPARE(path, tmp_.filePath(CallTonePlayer::fileName()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), CallTonePlayer::_buildWav());
        f.close();

        // An existing file is played as found, not rewritten.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x");
        f.close();
        QCOMPARE(CallTonePlayer()._ensureWav(), path);
        QCOMPARE(QFileInfo(path).size(), 1);

        // Cleared from under a running player: the next ring writes it again.
        QVERIFY(QFile::remove(path));
        player.start();
        QVERIFY(player.isPlaying());
        QCOMPARE(QFileInfo(path).size(), 84844);
        player.stop();
        QVERIFY(!player.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestCallTonePlayer)
#include "test_call_tone_player.moc"

#include "platform/desktop_profile.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <set>

namespace {

// One copy of the stand-in program, with its stdout collected as it comes.
class Probe {
public:
    Probe(const QString &home, bool newInstance, const QString &lingerMs = {},
          const QStringList &settings = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!lingerMs.isEmpty()) {
            env.insert(QStringLiteral("TOVI_PROBE_LINGER_MS"), lingerMs);
        }
        env.insert(QStringLiteral("TOVI_DATA_HOME"), home);
        env.insert(QStringLiteral("TOVI_PROBE_WAKE_MS"), QStringLiteral("20"));
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += proc_.readAllStandardOutput(); });
        proc_.start(QStringLiteral(TOVI_PROFILE_PROBE),
                    (newInstance ? QStringList{QStringLiteral("--new-instance")} : QStringList{}) +
                        settings);
    }
    ~Probe() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.closeWriteChannel();
            if (!proc_.waitForFinished(10'000)) {
                proc_.kill();
                proc_.waitForFinished();
            }
        }
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    QStringList lines() const {
        return QString::fromUtf8(out_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool said(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return int(lines().count(line)); }
    // The value of the first line starting with `key` + " ".
    QString value(const QString &key) const {
        for (const QString &l : lines()) {
            if (l.startsWith(key + QLatin1Char(' '))) {
                return l.mid(key.size() + 1);
            }
        }
        return {};
    }
    bool ready() const { return said(QStringLiteral("watching")); }
    bool ended() const { return proc_.state() == QProcess::NotRunning; }
    int slot() const {
        return value(QStringLiteral("slot")).section(QLatin1Char(' '), 0, 0).toInt();
    }
    QString label() const { return value(QStringLiteral("slot")).section(QLatin1Char(' '), 1); }
    int exitCode() const { return proc_.exitCode(); }
    void send(const QByteArray &line) { proc_.write(line + '\n'); }
    void kill() {
        proc_.kill();
        proc_.waitForFinished();
    }

private:
    QProcess proc_;
    QByteArray out_;
};

void writeWake(const QString &path, const QByteArray &content) {
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    QVERIFY(f.commit());
}

constexpr int kTimeout = 20'000;  // copies start slowly under the sanitizers

}  // namespace

class TestDesktopProfile : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> home_;
    QString profiles() const { return home_->path() + QStringLiteral("/Tovi/profiles"); }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
    }

    void secondCopyWakesSlotOneAndEnds() {
        Probe first(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(first.ready(), kTimeout);
        QCOMPARE(first.slot(), 1);
        QCOMPARE(first.label(), QStringLiteral("汀语"));

        Probe second(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(second.ended(), kTimeout);
        QVERIFY(second.said(QStringLiteral("ended")));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("woken")), 1, kTimeout);
        QTRY_VERIFY(!QFile::exists(profiles() + QStringLiteral("/wake-1")));
    }

    void newInstanceTakesFirstFreeSlotWithItsOwnStorage() {
        Probe one(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(one.ready(), kTimeout);
        Probe two(home_->path(), true);
        QTRY_VERIFY_WITH_TIMEOUT(two.ready(), kTimeout);
        Probe three(home_->path(), true);
        QTRY_VERIFY_WITH_TIMEOUT(three.ready(), kTimeout);
        QCOMPARE(two.slot(), 2);
        QCOMPARE(three.slot(), 3);
        QCOMPARE(three.label(), QStringLiteral("汀语 (3)"));

        three.send("paths");
        one.send("paths");
        QTRY_VERIFY_WITH_TIMEOUT(!three.value(QStringLiteral("prefs")).isEmpty(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!one.value(QStringLiteral("prefs")).isEmpty(), kTimeout);
        QCOMPARE(three.value(QStringLiteral("documents")),
                 profiles() + QStringLiteral("/3/documents"));
        QCOMPARE(three.value(QStringLiteral("prefs")),
                 profiles() + QStringLiteral("/3/support/preferences.ini"));
        QVERIFY(!one.value(QStringLiteral("prefs")).startsWith(profiles()));
        QVERIFY(!one.value(QStringLiteral("documents")).startsWith(profiles()));

        three.send("set account three");
        one.send("set account one");
        QTRY_VERIFY_WITH_TIMEOUT(three.said(QStringLiteral("stored")), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(one.said(QStringLiteral("stored")), kTimeout);
        three.send("get account");
        one.send("get account");
        QTRY_COMPARE_WITH_TIMEOUT(three.value(QStringLiteral("value")), QStringLiteral("three"),
                                  kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(one.value(QStringLiteral("value")), QStringLiteral("one"),
                                  kTimeout);
        QVERIFY(QFile::exists(profiles() + QStringLiteral("/3/support/preferences.ini")));
    }

    void nineAtOnceFillEightSlotsAndTheNinthWakesSlotOne() {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 9; ++i) {
            probes.push_back(std::make_unique<Probe>(home_->path(), true));
        }
        const auto settled = [&probes] {
            return std::all_of(probes.begin(), probes.end(),
                               [](const auto &p) { return p->ready() || p->ended(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60'000);
        std::set<int> slots;
        Probe *slotOne = nullptr;
        Probe *refused = nullptr;
        for (const auto &p : probes) {
            if (p->ended()) {
                QVERIFY2(!refused, "more than one copy ended");
                refused = p.get();
            } else {
                slots.insert(p->slot());
                if (p->slot() == 1) {
                    slotOne = p.get();
                }
            }
        }
        QVERIFY(refused);
        QVERIFY(refused->said(QStringLiteral("ended")));
        QCOMPARE(refused->exitCode(), 0);
        QCOMPARE(slots, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        QVERIFY(slotOne);
        QTRY_COMPARE_WITH_TIMEOUT(slotOne->count(QStringLiteral("woken")), 1, kTimeout);
    }

    void killedHolderFreesItsSlotAtOnce() {
        Probe a(home_->path(), true);
        QTRY_VERIFY_WITH_TIMEOUT(a.ready(), kTimeout);
        Probe b(home_->path(), true);
        QTRY_VERIFY_WITH_TIMEOUT(b.ready(), kTimeout);
        QCOMPARE(a.slot(), 1);
        QCOMPARE(b.slot(), 2);

        a.kill();
        Probe c(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(c.ready() || c.ended(), kTimeout);
        QCOMPARE(c.slot(), 1);

        b.kill();
        Probe d(home_->path(), true);
        QTRY_VERIFY_WITH_TIMEOUT(d.ready() || d.ended(), kTimeout);
        QCOMPARE(d.slot(), 2);
    }

    void leftoverWakeFileIsIgnored_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("from an earlier run")
            << QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 60'000);
        QTest::newRow("unreadable") << QByteArray("not a time");
    }
    void leftoverWakeFileIsIgnored() {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(profiles()));
        const QString wake = profiles() + QStringLiteral("/wake-1");
        writeWake(wake, content);

        Probe p(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(p.ready(), kTimeout);
        QCOMPARE(p.slot(), 1);
        QVERIFY(!QFile::exists(wake));

        // A real request afterwards is seen, and only that one.
        writeWake(wake, QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        QTRY_COMPARE_WITH_TIMEOUT(p.count(QStringLiteral("woken")), 1, kTimeout);
        QTRY_VERIFY(!QFile::exists(wake));
        QCOMPARE(p.count(QStringLiteral("woken")), 1);
    }

    // File errors never keep the program from starting: it runs in slot 1 with
    // the ordinary storage, or a new instance takes the next slot that works.
    void brokenProfilesFolderStillStarts_data() {
        QTest::addColumn<QString>("blocker");  // made a directory, or a file for "Tovi"
        QTest::addColumn<bool>("newInstance");
        QTest::addColumn<int>("slot");
        QTest::newRow("data home holds a file named Tovi") << "Tovi" << true << 1;
        QTest::newRow("slot 1 lock cannot be opened") << "Tovi/profiles/slot-1.lock" << false << 1;
        QTest::newRow("new instance passes over a broken slot")
            << "Tovi/profiles/slot-1.lock" << true << 2;
    }
    void brokenProfilesFolderStillStarts() {
        QFETCH(QString, blocker);
        QFETCH(bool, newInstance);
        const QString path = home_->path() + QLatin1Char('/') + blocker;
        if (blocker == QLatin1String("Tovi")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        Probe p(home_->path(), newInstance);
        QTRY_VERIFY_WITH_TIMEOUT(p.ready() || p.ended(), kTimeout);
        QVERIFY(p.ready());
        QTEST(p.slot(), "slot");
    }

    void launchNewStartsACopyInTheNextSlot() {
        Probe p(home_->path(), false, QStringLiteral("20000"));
        QTRY_VERIFY_WITH_TIMEOUT(p.ready(), kTimeout);
        p.send("launch");
        QTRY_VERIFY_WITH_TIMEOUT(p.said(QStringLiteral("launched")), kTimeout);
        // The launched copy leaves a marker naming its slot and its pid.
        QFile marker(home_->path() + QStringLiteral("/Tovi/probe-slot-2"));
        QTRY_VERIFY_WITH_TIMEOUT(marker.exists() && marker.size() > 0, kTimeout);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(marker.readAll().toLongLong());
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, 0), 0);

        // It must not have inherited slot 1's lock: with the launcher gone,
        // slot 1 is free while the launched copy still runs.
        p.kill();
        Probe again(home_->path(), false);
        QTRY_VERIFY_WITH_TIMEOUT(again.ready() || again.ended(), kTimeout);
        QVERIFY(again.ready());
        QCOMPARE(again.slot(), 1);
        QCOMPARE(::kill(pid, 0), 0);
        ::kill(pid, SIGKILL);
    }

    // A copy started with "--server" hands that server on to the one it launches.
    void launchedCopyGetsTheCommandLineSettings_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("server");
        QTest::newRow("--server URL")
            << QStringList{QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:4567")}
            << QStringLiteral("http://127.0.0.1:4567");
        QTest::newRow("--server=URL")
            << QStringList{QStringLiteral("--server=http://127.0.0.1:4568")}
            << QStringLiteral("http://127.0.0.1:4568");
    }

    void launchedCopyGetsTheCommandLineSettings() {
        QFETCH(QStringList, settings);
        QFETCH(QString, server);
        Probe p(home_->path(), false, QStringLiteral("20000"), settings);
        QTRY_VERIFY_WITH_TIMEOUT(p.ready(), kTimeout);
        p.send("launch");
        QTRY_VERIFY_WITH_TIMEOUT(p.said(QStringLiteral("launched")), kTimeout);
        QFile pidMarker(home_->path() + QStringLiteral("/Tovi/probe-slot-2"));
        QFile serverMarker(home_->path() + QStringLiteral("/Tovi/probe-server-2"));
        QTRY_VERIFY_WITH_TIMEOUT(serverMarker.exists() && serverMarker.size() > 0, kTimeout);
        QVERIFY(serverMarker.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(serverMarker.readAll()), server);
        QTRY_VERIFY_WITH_TIMEOUT(pidMarker.exists() && pidMarker.size() > 0, kTimeout);
        QVERIFY(pidMarker.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidMarker.readAll().toLongLong());
        QVERIFY(pid > 0);
        ::kill(pid, SIGKILL);
    }

    void newInstanceArgumentsKeepOnlyConfiguration() {
        const QStringList args = DesktopProfile::newInstanceArguments(
            {QStringLiteral("--server"), QStringLiteral("https://chat.example"),
             QStringLiteral("--new-instance"), QStringLiteral("tovi://chat/5")});
        QCOMPARE(args, (QStringList{QStringLiteral("--new-instance"), QStringLiteral("--server"),
                                    QStringLiteral("https://chat.example")}));
    }
};

QTEST_GUILESS_MAIN(TestDesktopProfile)
#include "test_desktop_profile.moc"

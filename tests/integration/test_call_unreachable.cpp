// Calls that cannot connect, on a machine whose only network is loopback: the
// test runs in a network namespace of its own (loopback only, down until a
// case brings it up), so nothing of the host's network can help a call along.
// Each call must end by itself, soon, with a reason for the call screen.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "call_line.h"
#include "platform/webrtc_engine.h"
#include "services/app_config.h"
#include "services/call_service.h"

Q_DECLARE_METATYPE(CallFailure)

namespace {

using namespace std::chrono_literals;
using namespace callline;

// Why the namespace could not be made; empty once the process is inside one.
QString &namespaceError() {
    static QString error;
    return error;
}

bool writeFile(const char *path, const QByteArray &text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A user namespace (so no privilege is needed) holding a network namespace.
// Must run before any thread exists: the kernel refuses it otherwise.
void enterPrivateNetwork() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        namespaceError() = QStringLiteral("unshare: ") + QString::fromLocal8Bit(strerror(errno));
        return;
    }
    // Keep our own ids inside, so files made by the test stay ours.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
        namespaceError() = QStringLiteral("no id map in the new namespace");
    }
}

bool setLoopbackUp(bool up) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = short(up ? (ifr.ifr_flags | IFF_UP) : (ifr.ifr_flags & ~IFF_UP));
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(fd);
    return ok;
}

// A UDP port on 127.0.0.1 where nobody listens.
quint16 deadPort() {
    QUdpSocket s;
    return s.bind(QHostAddress::LocalHost, 0) ? s.localPort() : quint16(9);
}

CallTimings bounded() {
    CallTimings t;
    t.ringTimeout = 5s;
    t.failureGrace = 1s;
    t.connectTimeout = 6s;
    return t;
}

}  // namespace

class TestCallUnreachable : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private Q_SLOTS:
    void initTestCase() {
        if (!namespaceError().isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("network namespaces are unavailable here (") +
                             namespaceError() + QStringLiteral("); nothing was tested")));
        }
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
        QString why;
        QVERIFY2(WebRtcEngine::initialise(&why), qPrintable(why));
    }
    void cleanupTestCase() { CallService::setEngineOptionsForTests(std::nullopt); }

    // No interface to connect from (loopback does not count): gathering finds
    // no address, and the caller ends well before the connect time-out; so
    // does the callee.
    void noUsableInterface_data() {
        QTest::addColumn<bool>("loopbackUp");
        QTest::newRow("every interface down") << false;
        QTest::newRow("only loopback") << true;
    }
    void noUsableInterface() {
        QFETCH(bool, loopbackUp);
        QVERIFY(setLoopbackUp(loopbackUp));
        // As the program runs: every interface, and no STUN or TURN either,
        // so that nothing outside is asked.
        CallService::setEngineOptionsForTests(WebRtcEngine::Options{});

        Line line;
        const CallTimings t = bounded();
        line.a.svc->setTimingsForTests(t);
        line.b.svc->setTimingsForTests(t);
        QVERIFY(QCoro::waitFor(line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙"))));
        QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
        QElapsedTimer since;
        since.start();
        line.b.svc->acceptIncoming().then([] {});
        QTRY_VERIFY_WITH_TIMEOUT(line.a.svc->lastEndReason().has_value(), 10000);
        const qint64 took = since.elapsed();
        QVERIFY2(took < t.connectTimeout.count() - 1000, qPrintable(QString::number(took)));
        QCOMPARE(*line.a.svc->lastEndReason(), CallEndReason::error);
        QCOMPARE(line.a.svc->lastFailure(), CallFailure::noNetwork);
        QCOMPARE(CallService::failureText(CallFailure::noNetwork),
                 QStringLiteral("无法连接：没有可用的网络"));
        QCOMPARE(line.a.sentOf("call_hangup").size(), 1);
        // The callee hears the hang-up, unless it found out for itself first.
        QTRY_VERIFY(line.b.svc->lastEndReason().has_value());
        if (*line.b.svc->lastEndReason() != CallEndReason::hangup) {
            QCOMPARE(*line.b.svc->lastEndReason(), CallEndReason::error);
            QCOMPARE(line.b.svc->lastFailure(), CallFailure::noNetwork);
        }
        QTRY_COMPARE(line.a.svc->state(), CallState::idle);
        QTRY_COMPARE(line.b.svc->state(), CallState::idle);
    }

    // Both sides have an address and exchange candidates, but no check ever
    // arrives: loopback is down under the address the calls are pinned to, or
    // every check goes to a port nobody answers. Each side ends within the
    // connect time-out (or the grace after ICE gives up), whichever is first.
    void iceNeverSucceeds_data() {
        QTest::addColumn<bool>("loopbackUp");
        QTest::newRow("loopback down under 127.0.0.1") << false;
        QTest::newRow("checks to a dead port") << true;
    }
    void iceNeverSucceeds() {
        QFETCH(bool, loopbackUp);
        QVERIFY(setLoopbackUp(loopbackUp));
        WebRtcEngine::Options o;
        o.localAddress = QStringLiteral("127.0.0.1");
        CallService::setEngineOptionsForTests(o);

        Line line;
        const QString dead = QString::number(deadPort());
        line.rewrite = [dead, loopbackUp](Frame &f) {
            if (!loopbackUp || f.type != QLatin1String("call_ice_candidate")) {
                return;
            }
            QJsonObject c = f.data.value(QLatin1String("candidate")).toObject();
            QStringList fields = c.value(QLatin1String("candidate")).toString().split(u' ');
            if (fields.size() > 5) {
                fields[5] = dead;  // foundation component transport priority address port
            }
            c.insert(QStringLiteral("candidate"), fields.join(u' '));
            f.data.insert(QStringLiteral("candidate"), c);
        };
        const CallTimings t = bounded();
        line.a.svc->setTimingsForTests(t);
        line.b.svc->setTimingsForTests(t);
        QVERIFY(QCoro::waitFor(line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙"))));
        QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
        QElapsedTimer since;
        since.start();
        line.b.svc->acceptIncoming().then([] {});
        const int bound = int((t.connectTimeout + t.failureGrace).count()) + 2000;
        QTRY_VERIFY_WITH_TIMEOUT(
            line.a.svc->lastEndReason().has_value() && line.b.svc->lastEndReason().has_value(),
            bound + 2000);
        QVERIFY2(since.elapsed() < bound, qPrintable(QString::number(since.elapsed())));
        QVERIFY(!line.delivered.isEmpty());  // candidates did go across
        for (Side *s : {&line.a, &line.b}) {
            QCOMPARE(s->svc->lastDurationSecs(), 0);
            if (*s->svc->lastEndReason() == CallEndReason::error) {
                const CallFailure f = *s->svc->lastFailure();
                QVERIFY2(f == CallFailure::connectTimeout || f == CallFailure::connectionFailed,
                         qPrintable(CallService::failureText(f)));
            } else {
                // The other side gave up first and said so.
                QCOMPARE(*s->svc->lastEndReason(), CallEndReason::hangup);
            }
        }
        QTRY_COMPARE(line.a.svc->state(), CallState::idle);
        QTRY_COMPARE(line.b.svc->state(), CallState::idle);
    }
};

int main(int argc, char **argv) {
    enterPrivateNetwork();  // first, while the process has one thread
    QCoreApplication app(argc, argv);
    TestCallUnreachable test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_call_unreachable.moc"

#include "services/call_service.h"

#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "call_line.h"
#include "platform/webrtc_engine.h"
#include "services/app_config.h"

namespace {

using namespace std::chrono_literals;
using namespace callline;

CallTimings fast() {
    CallTimings t;
    t.ringTimeout = 150ms;
    t.failureGrace = 300ms;
    t.endedHold = 200ms;
    t.durationTick = 1000ms;
    return t;
}

}  // namespace

class TestCallService : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

private Q_SLOTS:
    void initTestCase() {
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qputenv("TOVI_AUDIO", "test");
        AppConfig::instance().load({QStringLiteral("test")});
        QString why;
        QVERIFY2(WebRtcEngine::initialise(&why), qPrintable(why));
        // Calls stay on loopback: no STUN or TURN, one local address.
        WebRtcEngine::Options o;
        o.localAddress = QStringLiteral("127.0.0.1");
        CallService::setEngineOptionsForTests(o);
    }
    void cleanupTestCase() { CallService::setEngineOptionsForTests(std::nullopt); }

    void fmtDuration_data() {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << QStringLiteral("00:00");
        QTest::newRow("65 s") << 65 << QStringLiteral("01:05");
        QTest::newRow("no hours") << 3725 << QStringLiteral("62:05");
        QTest::newRow("three digits") << 6000 << QStringLiteral("100:00");
    }
    void fmtDuration() {
        QFETCH(int, secs);
        QTEST(CallService::_fmtDuration(secs), "text");
    }

    // A second invitation is refused as busy while any call is under way,
    // including the moment after one ended; only a named sender gets a reply.
    void busyReply_data() {
        QTest::addColumn<bool>("afterEnd");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("replied");
        QTest::newRow("ringing") << false << QStringLiteral("9") << true;
        QTest::newRow("ended") << true << QStringLiteral("9") << true;
        QTest::newRow("ringing, no sender") << false << QString() << false;
        QTest::newRow("ringing, empty sender") << false << QStringLiteral("") << false;
        QTest::newRow("ended, no sender") << true << QString() << false;
    }
    void busyReply() {
        QFETCH(bool, afterEnd);
        QFETCH(QString, from);
        Side s(QStringLiteral("1"));
        s.svc->setTimingsForTests(fast());
        QVERIFY(QCoro::waitFor(s.svc->startOutgoing(QStringLiteral("2"), QStringLiteral("乙"))));
        QCOMPARE(s.svc->state(), CallState::outgoingRinging);
        if (afterEnd) {
            s.svc->hangup();
            QCOMPARE(s.svc->state(), CallState::ended);
        }
        const CallState before = s.svc->state();
        s.sent.clear();
        s.receive(QStringLiteral("call_invite"), {{"name", "丙"}}, from);
        QCOMPARE(s.svc->state(), before);
        QCOMPARE(*s.svc->peerId(), QStringLiteral("2"));
        QFETCH(bool, replied);
        if (replied) {
            QCOMPARE(s.sent.size(), 1);
            QCOMPARE(s.sent[0].type, QStringLiteral("call_reject"));
            QCOMPARE(s.sent[0].data.value("to").toString(), from);
            QCOMPARE(s.sent[0].data.value("reason").toString(), QStringLiteral("busy"));
        } else {
            QVERIFY(s.sent.isEmpty());
        }
    }

    // Only the current peer can end or answer a call.
    void framesFromOthersAreIgnored_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("ends");
        QTest::newRow("hang-up from a stranger") << "call_hangup"
                                                 << "3" << false;
        QTest::newRow("cancel from a stranger") << "call_cancel"
                                                << "3" << false;
        QTest::newRow("reject without sender") << "call_reject" << QString() << false;
        QTest::newRow("hang-up, empty sender") << "call_hangup"
                                               << "" << false;
        QTest::newRow("cancel from the peer") << "call_cancel"
                                              << "2" << true;
        QTest::newRow("hang-up from the peer, number form") << "call_hangup"
                                                            << "2" << true;
    }
    void framesFromOthersAreIgnored() {
        QFETCH(QString, type);
        QFETCH(QString, from);
        Side s(QStringLiteral("1"));
        s.receive(QStringLiteral("call_invite"), {{"name", "乙"}, {"avatar", "http://a/b.png"}},
                  QStringLiteral("2"));
        QCOMPARE(s.svc->state(), CallState::incomingRinging);
        QCOMPARE(*s.svc->peerAvatar(), QStringLiteral("http://a/b.png"));
        QVERIFY(!s.svc->isCaller());
        s.receive(type, {}, from);
        QFETCH(bool, ends);
        QCOMPARE(s.svc->state(), ends ? CallState::ended : CallState::incomingRinging);
        QVERIFY(s.records.isEmpty());
    }

    // Nothing from anyone counts while there is no peer.
    void idleIgnoresEverythingButInvitations() {
        Side s(QStringLiteral("1"));
        for (const char *t : {"call_accept", "call_hangup", "call_offer", "call_ice_candidate"}) {
            s.receive(QString::fromLatin1(t), {{"sdp", "v=0"}}, QStringLiteral("2"));
        }
        s.receive(QStringLiteral("call_invite"), {}, QStringLiteral(""));
        QCOMPARE(s.svc->state(), CallState::idle);
        QVERIFY(s.sent.isEmpty());
        QVERIFY(!s.svc->peerConnectionForTests());
    }

    // Candidates that come before the remote description wait for it and then
    // go in in arrival order; later ones go in at once. One side sends the
    // m-line index as text, which must count as absent (the mid places it).
    void earlyCandidatesAreAppliedInOrder() {
        Line line;
        line.a.svc->setTimingsForTests(fast());
        line.b.svc->setTimingsForTests(fast());
        line.hold = [](const Frame &f) {
            return f.type == QLatin1String("call_offer") || f.type == QLatin1String("call_answer");
        };
        line.rewrite = [&line](Frame &f) {
            if (f.type == QLatin1String("call_ice_candidate") &&
                f.data.value("from").toString() == line.b.id) {
                QJsonObject c = f.data.value("candidate").toObject();
                c.insert("sdpMLineIndex", QString::number(c.value("sdpMLineIndex").toInt()));
                f.data.insert("candidate", c);
            }
        };
        QList<WebRtcIceCandidate> appliedA, appliedB;
        connect(line.a.svc.get(), &CallService::remoteCandidateApplied, this,
                [&appliedA](const WebRtcIceCandidate &c, bool ok) {
                    QVERIFY(ok);
                    appliedA.append(c);
                });
        connect(line.b.svc.get(), &CallService::remoteCandidateApplied, this,
                [&appliedB](const WebRtcIceCandidate &c, bool ok) {
                    QVERIFY(ok);
                    appliedB.append(c);
                });

        bool placed = false;
        line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙")).then([&](bool ok) {
            placed = ok;
        });
        QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
        line.b.svc->acceptIncoming().then([] {});
        // The offer is held until the callee has candidates it cannot use yet.
        QTRY_VERIFY(!line.held.isEmpty() && line.b.svc->pendingCandidateCount() > 0);
        QVERIFY(appliedB.isEmpty());
        QVERIFY(line.b.svc->peerConnectionForTests());
        line.release();
        // Then the answer, until the caller has candidates waiting too.
        QTRY_VERIFY(!line.held.isEmpty() && line.a.svc->pendingCandidateCount() > 0);
        QVERIFY(appliedA.isEmpty());
        line.hold = nullptr;
        line.release();
        QTRY_COMPARE(line.a.svc->state(), CallState::connected);
        QTRY_COMPARE(line.b.svc->state(), CallState::connected);
        QVERIFY(placed);
        QTRY_COMPARE(appliedB.size(), line.deliveredTo(line.b).size());
        QTRY_COMPARE(appliedA.size(), line.deliveredTo(line.a).size());
        QCOMPARE(line.b.svc->pendingCandidateCount(), 0);
        QCOMPARE(line.a.svc->pendingCandidateCount(), 0);

        QStringList orderA, orderB;
        for (const auto &c : appliedA) {
            orderA.append(c.candidate);
            QVERIFY(!c.sdpMLineIndex);  // the textual index was dropped
            QVERIFY(!c.sdpMid.isEmpty());
        }
        for (const auto &c : appliedB) {
            orderB.append(c.candidate);
            QVERIFY(c.sdpMLineIndex.has_value());
        }
        QCOMPARE(orderA, line.deliveredTo(line.a));
        QCOMPARE(orderB, line.deliveredTo(line.b));
        // One connection and one microphone on each side.
        QCOMPARE(line.a.svc->findChildren<WebRtcEngine *>().size(), 1);
        QCOMPARE(line.b.svc->findChildren<WebRtcEngine *>().size(), 1);
        QCOMPARE(line.a.sentOf("call_offer").size(), 1);
        QCOMPARE(line.b.sentOf("call_answer").size(), 1);
        QCOMPARE(line.b.sentOf("call_offer").size(), 0);
        line.a.svc->hangup();
        QTRY_COMPARE(line.b.svc->state(), CallState::ended);
    }

    // What the caller leaves in the chat for each way a call ends; the callee
    // never writes one.
    void callRecords_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("calleeReason");
        QTest::newRow("caller hangs up while ringing")
            << "ringing hang-up"
            << "[语音通话] 已取消" << int(CallEndReason::hangup);
        QTest::newRow("hung up under a second")
            << "short"
            << "[语音通话] 已取消" << int(CallEndReason::hangup);
        QTest::newRow("65 seconds") << "65"
                                    << "[语音通话] 时长 01:05" << int(CallEndReason::hangup);
        QTest::newRow("unanswered") << "unanswered"
                                    << "[语音通话] 未接听" << int(CallEndReason::missed);
        QTest::newRow("refused") << "refused"
                                 << "[语音通话] 对方已拒绝" << int(CallEndReason::rejected);
    }
    void callRecords() {
        QFETCH(QString, how);
        Line line;
        CallTimings t = fast();
        if (how == QLatin1String("65")) {
            t.durationTick = 10ms;  // 65 ticks in well under a second
        }
        line.a.svc->setTimingsForTests(t);
        line.b.svc->setTimingsForTests(t);
        if (how == QLatin1String("ringing hang-up") || how == QLatin1String("unanswered") ||
            how == QLatin1String("refused")) {
            QVERIFY(QCoro::waitFor(line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙"))));
            QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
            if (how == QLatin1String("ringing hang-up")) {
                line.a.svc->hangup();
                QVERIFY(line.a.sentOf("call_cancel").isEmpty());
            } else if (how == QLatin1String("refused")) {
                line.b.svc->reject();
            }
            // An unanswered call times out on both sides; the caller withdraws it.
            QTRY_COMPARE(line.a.svc->state(), CallState::ended);
            if (how == QLatin1String("unanswered")) {
                QCOMPARE(line.a.sentOf("call_cancel").size(), 1);
                QVERIFY(line.b.sent.isEmpty());
            }
        } else {
            QVERIFY(line.connect());
            if (how == QLatin1String("65")) {
                QObject::connect(
                    line.a.svc.get(), &CallService::changed, line.a.svc.get(),
                    [svc = line.a.svc.get()] {
                        if (svc->state() == CallState::connected && svc->durationSecs() == 65) {
                            svc->hangup();
                        }
                    });
            } else {
                line.a.svc->hangup();
            }
            QTRY_COMPARE_WITH_TIMEOUT(line.a.svc->state(), CallState::ended, 5000);
        }
        QTRY_COMPARE(line.b.svc->state(), CallState::ended);
        QFETCH(QString, record);
        QCOMPARE(line.a.records, QStringList{QStringLiteral("2 ") + record});
        QVERIFY(line.b.records.isEmpty());
        QFETCH(int, calleeReason);
        QCOMPARE(int(*line.b.svc->lastEndReason()), calleeReason);
        // Both come back to idle with the outcome kept for the banner.
        QTRY_COMPARE(line.a.svc->state(), CallState::idle);
        QTRY_COMPARE(line.b.svc->state(), CallState::idle);
        QVERIFY(line.a.svc->lastEndReason().has_value());
        QCOMPARE(line.a.svc->lastDurationSecs(), how == QLatin1String("65") ? 65 : 0);
        QVERIFY(!line.a.svc->peerId());
        QVERIFY(!line.a.svc->peerConnectionForTests());
        QVERIFY(!line.a.svc->hasLocalStream());
        line.a.svc->consumeLastEnd();
        QVERIFY(!line.a.svc->lastEndReason());
        QCOMPARE(line.a.svc->lastDurationSecs(), 0);
    }

    // A connection that fails and comes back within the grace keeps the call and
    // its running duration; one that stays failed ends it as an error.
    void failedConnectionHasAGrace() {
        Line line;
        CallTimings t = fast();
        t.durationTick = 50ms;
        line.a.svc->setTimingsForTests(t);
        line.b.svc->setTimingsForTests(t);
        QVERIFY(line.connect());
        QTRY_VERIFY(line.a.svc->durationSecs() >= 3);
        line.a.svc->_onConnectionState(QStringLiteral("failed"));
        QTest::qWait(100);
        line.a.svc->_onConnectionState(QStringLiteral("connected"));
        const int before = line.a.svc->durationSecs();
        QTest::qWait(500);  // past the grace
        QCOMPARE(line.a.svc->state(), CallState::connected);
        QVERIFY(line.a.svc->durationSecs() > before);

        line.a.svc->_onConnectionState(QStringLiteral("failed"));
        QTRY_COMPARE(line.a.svc->state(), CallState::ended);
        QCOMPARE(*line.a.svc->lastEndReason(), CallEndReason::error);
        QCOMPARE(line.a.svc->lastFailure(), CallFailure::connectionLost);
        QCOMPARE(line.a.records, QStringList{QStringLiteral("2 [语音通话] 通话异常")});
        // Nothing is sent: the peer finds out on its own.
        QVERIFY(line.a.sentOf("call_hangup").isEmpty());
    }

    // A call whose media stops, or whose microphone breaks, ends as an error;
    // a broken microphone also tells the peer, which would otherwise wait.
    void brokenMediaEndsTheCall_data() {
        QTest::addColumn<bool>("stall");
        QTest::newRow("no audio from the peer") << true;
        QTest::newRow("microphone fails") << false;
    }
    void brokenMediaEndsTheCall() {
        QFETCH(bool, stall);
        Line line;
        line.a.svc->setTimingsForTests(fast());
        line.b.svc->setTimingsForTests(fast());
        QVERIFY(line.connect());
        WebRtcEngine *pc = line.b.svc->peerConnectionForTests();
        QVERIFY(pc);
        if (stall) {
            Q_EMIT pc->mediaStalled();
        } else {
            Q_EMIT pc->pipelineError(QStringLiteral("device gone"));
        }
        QCOMPARE(line.b.svc->state(), CallState::ended);
        QCOMPARE(*line.b.svc->lastEndReason(), CallEndReason::error);
        QCOMPARE(line.b.svc->lastFailure(),
                 stall ? CallFailure::connectionLost : CallFailure::audioDevice);
        QCOMPARE(line.b.sentOf("call_hangup").size(), stall ? 0 : 1);
        if (!stall) {
            QTRY_COMPARE(line.a.svc->state(), CallState::ended);
            QCOMPARE(*line.a.svc->lastEndReason(), CallEndReason::hangup);
        } else {
            line.a.svc->hangup();
        }
    }

    // An accepted call whose connection never comes up ends by itself after
    // the connect time-out, whichever step of the set-up went missing, and
    // tells the peer; it does not stay at "connecting" for good.
    void connectingTimesOut_data() {
        QTest::addColumn<QString>("lost");
        QTest::newRow("no offer") << QStringLiteral("call_offer");
        QTest::newRow("no answer") << QStringLiteral("call_answer");
        QTest::newRow("no candidates") << QStringLiteral("call_ice_candidate");
    }
    void connectingTimesOut() {
        QFETCH(QString, lost);
        Line line;
        line.hold = [lost](const Frame &f) { return f.type == lost; };
        CallTimings t = fast();
        t.connectTimeout = 1500ms;
        line.a.svc->setTimingsForTests(t);
        line.b.svc->setTimingsForTests(t);
        QVERIFY(QCoro::waitFor(line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙"))));
        QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
        QElapsedTimer since;
        since.start();
        line.b.svc->acceptIncoming().then([] {});
        QTRY_COMPARE_WITH_TIMEOUT(line.b.svc->state(), CallState::ended, 5000);
        const qint64 took = since.elapsed();
        QVERIFY2(took >= 1400 && took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(*line.b.svc->lastEndReason(), CallEndReason::error);
        QCOMPARE(line.b.svc->lastFailure(), CallFailure::connectTimeout);
        QCOMPARE(line.b.sentOf("call_hangup").size(), 1);
        QVERIFY(!line.b.svc->peerConnectionForTests());
        // The caller, a moment behind, ends as well: by the hang-up or its own time-out.
        QTRY_VERIFY_WITH_TIMEOUT(line.a.svc->lastEndReason().has_value(), 3000);
        QTRY_COMPARE(line.a.svc->state(), CallState::idle);
        QTRY_COMPARE(line.b.svc->state(), CallState::idle);
    }

    void muteAndSpeaker() {
        Side s(QStringLiteral("1"));
        s.svc->setTimingsForTests(fast());
        QSignalSpy changed(s.svc.get(), &CallService::changed);
        QCoro::waitFor(s.svc->toggleMute());
        QVERIFY(s.svc->muted());  // no stream yet: only the flag
        QCoro::waitFor(s.svc->toggleSpeaker());
        QVERIFY(s.svc->speakerOn());
        QCOMPARE(changed.count(), 2);

        Line line;
        line.a.svc->setTimingsForTests(fast());
        line.b.svc->setTimingsForTests(fast());
        QVERIFY(QCoro::waitFor(line.a.svc->startOutgoing(line.b.id, QStringLiteral("乙"))));
        QCoro::waitFor(line.a.svc->toggleMute());
        QTRY_COMPARE(line.b.svc->state(), CallState::incomingRinging);
        line.b.svc->acceptIncoming().then([] {});
        // Muted before the microphone opened: it opens muted.
        QTRY_VERIFY(line.a.svc->peerConnectionForTests());
        QVERIFY(!line.a.svc->peerConnectionForTests()->microphoneEnabled());
        QCoro::waitFor(line.a.svc->toggleMute());
        QVERIFY(line.a.svc->peerConnectionForTests()->microphoneEnabled());
        QCoro::waitFor(line.a.svc->toggleMute());
        line.a.svc->hangup();
        QTRY_COMPARE(line.a.svc->state(), CallState::idle);
        QVERIFY(!line.a.svc->muted());
    }

    void pushRingsOnlyWhenIdle() {
        Side s(QStringLiteral("1"));
        s.svc->setTimingsForTests(fast());
        s.svc->handleIncomingCallPush(QStringLiteral("5"), QString());
        QCOMPARE(s.svc->state(), CallState::incomingRinging);
        QCOMPARE(*s.svc->peerId(), QStringLiteral("5"));
        QVERIFY(!s.svc->peerAvatar());
        s.svc->handleIncomingCallPush(QStringLiteral("6"), QStringLiteral("丁"));
        QCOMPARE(*s.svc->peerId(), QStringLiteral("5"));
        // Unanswered: missed, nothing sent, no record.
        QTRY_COMPARE(s.svc->state(), CallState::ended);
        QCOMPARE(*s.svc->lastEndReason(), CallEndReason::missed);
        QVERIFY(s.sent.isEmpty());
        QVERIFY(s.records.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCallService)
#include "test_call_service.moc"

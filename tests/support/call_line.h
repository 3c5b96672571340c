#pragma once

// Two call services joined by a scripted server, for call tests: what each
// side sends is recorded and relayed to the other with "from" added, on the
// next turn of the event loop, as the server would.

#include <qcoro/qcorotask.h>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/webrtc_engine.h"
#include "services/call_service.h"

namespace callline {

inline QCoro::Task<> nothing() {
    co_return;
}

struct Frame {
    QString type;
    QJsonObject data;
};

// One side of a call with scripted signalling: what it sends is recorded and,
// when a line connects it, delivered to the other side with "from" added, as
// the server does.
struct Side {
    explicit Side(QString userId) : id(std::move(userId)) {
        CallService::Hooks hooks;
        hooks.listenToWsClient = false;
        hooks.send = [this](const QString &type, const QJsonObject &data) {
            sent.append({type, data});
            if (onSend) {
                onSend(type, data);
            }
        };
        hooks.postRecord = [this](QString content, QString peer) {
            records.append(peer + QLatin1Char(' ') + content);
            return nothing();
        };
        svc = std::make_unique<CallService>(hooks);
    }

    QList<Frame> sentOf(const QString &type) const {
        QList<Frame> out;
        for (const Frame &f : sent) {
            if (f.type == type) {
                out.append(f);
            }
        }
        return out;
    }
    // A frame as the server hands it over.
    void receive(const QString &type, QJsonObject data, const QString &from) {
        if (!from.isNull()) {
            data.insert(QStringLiteral("from"), from);
        }
        svc->_onSignal(type, data);
    }

    QString id;
    QList<Frame> sent;
    QStringList records;
    std::function<void(const QString &, const QJsonObject &)> onSend;
    std::unique_ptr<CallService> svc;
};

// Two sides joined through a relay that delivers on the next turn of the event
// loop. A frame for which `hold` answers true waits in `held` until released.
struct Line {
    Side a{QStringLiteral("1")};
    Side b{QStringLiteral("2")};
    std::function<bool(const Frame &)> hold;
    std::function<void(Frame &)> rewrite;
    QList<std::pair<Side *, Frame>> held;
    QList<std::pair<Side *, WebRtcIceCandidate>> delivered;  // candidates, in delivery order

    Line() {
        a.onSend = [this](const QString &t, const QJsonObject &d) { relay(a, b, {t, d}); };
        b.onSend = [this](const QString &t, const QJsonObject &d) { relay(b, a, {t, d}); };
    }
    void relay(Side &from, Side &to, Frame f) {
        if (f.data.value(QLatin1String("to")).toString() != to.id) {
            return;
        }
        f.data.insert(QStringLiteral("from"), from.id);
        if (rewrite) {
            rewrite(f);
        }
        if (hold && hold(f)) {
            held.append({&to, f});
            return;
        }
        deliverLater(&to, f);
    }
    void deliverLater(Side *to, const Frame &f) {
        QPointer<CallService> svc = to->svc.get();
        QTimer::singleShot(0, svc, [this, to, f, svc] {
            if (!svc) {
                return;
            }
            if (f.type == QLatin1String("call_ice_candidate")) {
                const QJsonObject c = f.data.value(QLatin1String("candidate")).toObject();
                delivered.append({to, {c.value(QLatin1String("candidate")).toString(), {}, {}}});
            }
            svc->_onSignal(f.type, f.data);
        });
    }
    void release() {
        for (const auto &[to, f] : std::exchange(held, {})) {
            deliverLater(to, f);
        }
    }
    QStringList deliveredTo(const Side &s) const {
        QStringList out;
        for (const auto &[to, c] : delivered) {
            if (to == &s) {
                out.append(c.candidate);
            }
        }
        return out;
    }
    // a calls b, b answers; true once both are connected.
    bool connect(int timeoutMs = 15000) {
        bool placed = false;
        a.svc->startOutgoing(b.id, QStringLiteral("乙")).then([&placed](bool ok) { placed = ok; });
        if (!QTest::qWaitFor([&] { return b.svc->state() == CallState::incomingRinging; }, 2000) ||
            !placed) {
            return false;
        }
        b.svc->acceptIncoming().then([] {});
        return QTest::qWaitFor(
            [&] {
                return a.svc->state() == CallState::connected &&
                       b.svc->state() == CallState::connected;
            },
            timeoutMs);
    }
};

}  // namespace callline

// Messages fanned out by the dev server: 50 users, each with one WebSocket, all in
// one group; a few of them post texts over REST while every socket counts the
// "new_message" frames it receives. Prints deliveries per second against the
// 2,000/s target, and the same for one-to-one chats.

#include "dev_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 50;
constexpr int kSenders = 10;
constexpr int kMessagesPerSender = 60;
constexpr int kInFlightPerSender = 4;
constexpr double kTarget = 2000.0;

QJsonObject waitJson(QNetworkReply *reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return o.value("data").toObject();
}

struct User {
    QString id, token;
    std::unique_ptr<QWebSocket> ws;
    int received = 0;
};

QNetworkRequest request(const DevServer &s, const QString &path, const QString &token = {}) {
    QNetworkRequest r(QUrl(s.restBase().toString() + path));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        r.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    return r;
}

QByteArray json(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Each sender keeps a few requests in flight until it has sent its share; returns
// the seconds from the first send to the last expected delivery.
double run(QNetworkAccessManager &nam, const DevServer &server, std::vector<User> &users,
           const std::function<QJsonObject(int sender, int n)> &body, long long expected) {
    for (auto &u : users)
        u.received = 0;
    long long delivered = 0;
    for (auto &u : users)
        QObject::connect(u.ws.get(), &QWebSocket::textMessageReceived, u.ws.get(),
                         [&delivered, &u](const QString &t) {
                             if (t.contains(QLatin1String("\"new_message\""))) {
                                 ++u.received;
                                 ++delivered;
                             }
                         });
    QElapsedTimer timer;
    timer.start();
    std::vector<int> next(kSenders, 0);
    std::function<void(int)> sendOne = [&](int s) {
        if (next[s] >= kMessagesPerSender)
            return;
        const int n = next[s]++;
        QNetworkReply *r = nam.post(request(server, "/messages", users[s].token), json(body(s, n)));
        QObject::connect(r, &QNetworkReply::finished, r, [r, s, &sendOne]() {
            r->deleteLater();
            sendOne(s);
        });
    };
    for (int s = 0; s < kSenders; ++s)
        for (int k = 0; k < kInFlightPerSender; ++k)
            sendOne(s);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (delivered >= expected || timer.elapsed() > 120000)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double secs = timer.elapsed() / 1000.0;
    for (auto &u : users)
        u.ws->disconnect(u.ws.get());
    if (delivered < expected)
        std::printf("  (only %lld of %lld deliveries arrived)\n", delivered, expected);
    return secs;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QNetworkAccessManager nam;
    std::vector<User> users(kClients);
    for (int i = 0; i < kClients; ++i) {
        const QJsonObject d = waitJson(nam.post(
            request(server, "/auth/login-sms"),
            json({{"phone", QString::number(13100000000LL + i)}, {"code", DevServer::smsCode()}})));
        users[i].token = d.value("token").toString();
        users[i].id = d.value("user").toObject().value("id").toString();
    }
    QJsonArray members;
    for (int i = 1; i < kClients; ++i)
        members.append(users[i].id);
    const QString gid = waitJson(nam.post(request(server, "/groups", users[0].token),
                                          json({{"name", "fan-out"}, {"member_ids", members}})))
                            .value("id")
                            .toString();
    int open = 0;
    for (auto &u : users) {
        u.ws = std::make_unique<QWebSocket>();
        QObject::connect(u.ws.get(), &QWebSocket::connected, [&open]() { ++open; });
        u.ws->open(server.wsUrl(u.token));
    }
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&]() {
        if (open == kClients)
            wait.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &wait, &QEventLoop::quit);
    wait.exec();
    if (open != kClients) {
        std::fprintf(stderr, "only %d of %d sockets connected\n", open, kClients);
        return 1;
    }
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);  // the group's first message
    settle.exec();

    const long long sends = static_cast<long long>(kSenders) * kMessagesPerSender;
    const double g = run(
        nam, server, users,
        [&](int s, int n) {
            return QJsonObject{{"chat_type", 2},
                               {"group_id", gid},
                               {"msg_type", "text"},
                               {"content", QString("消息 %1-%2").arg(s).arg(n)}};
        },
        sends * kClients);
    const double groupRate = sends * kClients / g;
    std::printf(
        "group of %d, %d senders: %lld messages sent in %.2f s = %.0f sent/s, %.0f deliveries/s "
        "(target %.0f/s, ratio %.2f)\n",
        kClients, kSenders, sends, g, sends / g, groupRate, kTarget, groupRate / kTarget);

    // One-to-one: each sender writes to the user 25 places further on; the sender's own
    // sockets get the echo too, so every message is delivered twice.
    const double p = run(
        nam, server, users,
        [&](int s, int n) {
            return QJsonObject{{"chat_type", 1},
                               {"receiver_id", users[(s + 25) % kClients].id},
                               {"msg_type", "text"},
                               {"content", QString("私聊 %1").arg(n)}};
        },
        sends * 2);
    std::printf(
        "one-to-one: %lld messages in %.2f s = %.0f sent/s, %.0f deliveries/s (ratio %.2f)\n",
        sends, p, sends / p, sends * 2 / p, sends * 2 / p / kTarget);
    return 0;
}

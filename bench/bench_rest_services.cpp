// Cost of the service layer over the bare REST client: a history page of 30
// messages and a friend list of 1,000 read through MessageService and
// FriendService (path building, list copying) against ApiClient GETs of the
// same answers. Prints both and the ratio (target: at most 1.10x).

#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/friend_service.h"
#include "services/message_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 5;

QByteArray envelope(int n, bool message) {
    QJsonArray list;
    for (int i = 0; i < n; ++i) {
        QJsonObject o{{"id", QString::number(1000 + i)},
                      {"nickname", QStringLiteral("张三%1").arg(i)}};
        if (message) {
            o.insert("content", QStringLiteral("第 %1 条消息，带一点长度的正文").arg(i));
            o.insert("msg_type", "text");
            o.insert("created_at", 1700000000000LL + i);
        } else {
            o.insert("remark", QString());
            o.insert("avatar_url", QStringLiteral("/uploads/a%1.png").arg(i));
            o.insert("xid", QStringLiteral("tovi_%1").arg(i));
        }
        list.append(o);
    }
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", list}}).toJson(QJsonDocument::Compact);
}

// Median microseconds per call of `start`, which must quit the loop when done.
double measure(int calls, const std::function<void(QEventLoop &)> &start) {
    std::vector<double> rounds;
    for (int r = 0; r <= kRounds; ++r) {  // round 0 warms the connection
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i) {
            QEventLoop loop;
            start(loop);
            loop.exec();
        }
        if (r > 0) {
            rounds.push_back(t.nsecsElapsed() / 1e3 / calls);
        }
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

void report(const char *what, double bare, double service) {
    std::printf("%-28s ApiClient %.1f us, service %.1f us, ratio %.2fx (target <= 1.10x)\n", what,
                bare, service, service / bare);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray page = envelope(30, true), friends = envelope(1000, false);
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request &req) {
        return ScriptedHttpServer::Reply::json(200,
                                               req.path().endsWith("/friends") ? friends : page);
    });
    server.listen();
    AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
    ApiClient::instance().resetForTests();

    const double rawPage = measure(1000, [](QEventLoop &loop) {
        QVariantMap q{{"chat_type", 1}, {"limit", 30}, {"peer_id", "7"}, {"before", 1700000000}};
        ApiClient::instance().get(QStringLiteral("/messages"), q).then([&loop](const QJsonValue &) {
            loop.quit();
        });
    });
    const double servicePage = measure(1000, [](QEventLoop &loop) {
        MessageService::history(1700000000999LL, 1, {}, QStringLiteral("7"))
            .then([&loop](const QList<QJsonObject> &) { loop.quit(); });
    });
    report("history page of 30:", rawPage, servicePage);

    const double rawFriends = measure(100, [](QEventLoop &loop) {
        ApiClient::instance().get(QStringLiteral("/friends")).then([&loop](const QJsonValue &) {
            loop.quit();
        });
    });
    const double serviceFriends = measure(100, [](QEventLoop &loop) {
        FriendService::listFriends().then([&loop](const QList<QJsonObject> &) { loop.quit(); });
    });
    report("friend list of 1,000:", rawFriends, serviceFriends);
    return 0;
}

// Overhead of one ApiClient GET on loopback against a bare QNetworkAccessManager
// GET of the same URL. Prints both and the ratio (target: at most 1.3x).

#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRequests = 2000;
constexpr int kRounds = 5;

double bareRound(QNetworkAccessManager &nam, const QUrl &url) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRequests; ++i) {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        reply->deleteLater();
    }
    return t.nsecsElapsed() / 1e3 / kRequests;
}

double clientRound() {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRequests; ++i) {
        QEventLoop loop;
        ApiClient::instance().get(QStringLiteral("/ping")).then([&loop](const QJsonValue &) {
            loop.quit();
        });
        loop.exec();
    }
    return t.nsecsElapsed() / 1e3 / kRequests;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ScriptedHttpServer server([](const ScriptedHttpServer::Request &) {
        return ScriptedHttpServer::Reply::json(200, "{\"code\":0,\"data\":{\"pong\":true}}");
    });
    server.listen();
    AppConfig::instance().setServerUrl(QUrl(server.baseUrl()));
    ApiClient::instance().resetForTests();
    QNetworkAccessManager nam;
    const QUrl url(server.baseUrl() + QStringLiteral("/api/v1/ping"));

    bareRound(nam, url);  // warm both connections
    clientRound();
    std::vector<double> bare, client;
    for (int r = 0; r < kRounds; ++r) {
        bare.push_back(bareRound(nam, url));
        client.push_back(clientRound());
    }
    std::sort(bare.begin(), bare.end());
    std::sort(client.begin(), client.end());
    const double b = bare[kRounds / 2], c = client[kRounds / 2];
    std::printf("bare QNetworkAccessManager GET: %.1f us/request (median of %d rounds x %d)\n", b,
                kRounds, kRequests);
    std::printf("ApiClient GET:                  %.1f us/request\n", c);
    std::printf("ratio ApiClient / bare:         %.2fx (target <= 1.30x)\n", c / b);
    return 0;
}

// Inviting 100 members in one request on the dev server: from the owner's
// invite until every member (the 100 already in and the 100 invited, each on
// its own WebSocket) has heard "group_updated" and the owner's settings show
// all 201. Target 1 s.

#include "../tests/integration/test_server_client.h"
#include "bench_support.h"
#include "platform/app_paths.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "state/group_settings_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {
constexpr int kExisting = 100;
constexpr int kInvited = 100;
constexpr double kTargetMs = 1000;
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    AppPaths::redirect(data.path());
    TokenStore::setKeychainEnabledForTests(false);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();

    auto owner = std::make_unique<ServerTestUser>(server, QStringLiteral("13600000000"));
    std::vector<std::unique_ptr<ServerTestUser>> existing;
    std::vector<std::unique_ptr<ServerTestUser>> invited;
    QJsonArray existingIds;
    QStringList invitedIds;
    for (int i = 0; i < kExisting + kInvited; ++i) {
        auto u = std::make_unique<ServerTestUser>(
            server, QStringLiteral("136%1").arg(i + 1, 8, 10, QLatin1Char('0')));
        if (i < kExisting) {
            existingIds.append(u->id);
            existing.push_back(std::move(u));
        } else {
            invitedIds.append(u->id);
            invited.push_back(std::move(u));
        }
    }
    const ServerReply g = owner->call(
        "POST", "/groups", QJsonObject{{"name", "邀请测速"}, {"member_ids", existingIds}});
    const QString gid = g.obj().value("id").toString();
    if (!g.ok() || gid.isEmpty()) {
        std::fprintf(stderr, "group not created: %s\n", qPrintable(g.msg));
        return 1;
    }
    // Every member listens; each counts the group's update once.
    int heard = 0;
    int listening = 0;
    for (auto *list : {&existing, &invited}) {
        for (auto &u : *list) {
            if (u->connectWs() != 0) {
                std::fprintf(stderr, "a socket did not connect\n");
                return 1;
            }
            ++listening;
            auto seen = std::make_shared<bool>(false);
            QObject::connect(u->socket(), &QWebSocket::textMessageReceived,
                             [&heard, seen](const QString &t) {
                                 if (!*seen && t.contains(QLatin1String("\"group_updated\"")) &&
                                     t.contains(QLatin1String("members_added"))) {
                                     *seen = true;
                                     ++heard;
                                 }
                             });
        }
    }
    bench::run(TokenStore::save(owner->token, owner->id));
    GroupSettingsController controller(gid, nullptr);
    bench::run(controller.load());

    QElapsedTimer t;
    t.start();
    bool done = false;
    double shownMs = 0;
    controller.addMembers(invitedIds)
        .then(
            [&] {
                done = true;
                shownMs = double(t.nsecsElapsed()) / 1e6;
            },
            [&](const std::exception &e) {
                std::fprintf(stderr, "invite failed: %s\n", e.what());
                done = true;
            });
    while (!done || heard < listening) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (t.elapsed() > 20000) {
            std::fprintf(stderr, "only %d of %d members heard of it\n", heard, listening);
            return 1;
        }
    }
    const double allMs = double(t.nsecsElapsed()) / 1e6;
    std::printf(
        "invite %d into a group of %d: owner's settings show %lld members after %.1f ms; "
        "all %d members updated after %.1f ms (target %.0f ms, ratio %.2f)\n",
        kInvited, kExisting + 1, qlonglong(controller.members().size()), shownMs, listening, allMs,
        kTargetMs, allMs / kTargetMs);
    AppPaths::resetForTests();
    return allMs <= kTargetMs ? 0 : 2;
}

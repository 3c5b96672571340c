// Shared by the composer and message action tests: the dev server, users
// signed up on it, and a way to wait for tasks on the event loop.
#pragma once

#include "dev_server.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/friend_service.h"
#include "services/group_service.h"
#include "services/local_db.h"
#include "services/message_service.h"
#include "services/token_store.h"
#include "task_await.h"
#include "utils/json_read.h"

#include <qcoro/qcorotask.h>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace composer_test {

using tovi_test::await;

inline QString text(const QJsonObject &o, const char *key) {
    return json::text(o.value(QLatin1String(key)));
}

struct User {
    QString id;
    QString token;
    QString nickname;
};

// One dev server for a test program, with helpers acting as several users.
class Fixture {
public:
    std::unique_ptr<DevServer> server;
    QTemporaryDir home;
    int phones = 0;

    bool start() {
        qputenv("TOVI_DATA_HOME", home.path().toUtf8());
        AppPaths::resetForTests();
        Preferences::reopen();
        TokenStore::setKeychainEnabledForTests(false);
        LocalDB::instance().setDirectoryForTests(home.path());
        server = std::make_unique<DevServer>();
        if (!server->isRunning()) {
            return false;
        }
        AppConfig::instance().setServerUrl(server->baseUrl());
        ApiClient::instance().resetForTests();
        return true;
    }

    User signUp(const QString &nickname) {
        QJsonObject body{
            {"phone", QStringLiteral("1370000%1").arg(++phones, 4, 10, QLatin1Char('0'))},
            {"code", DevServer::smsCode()}};
        const QJsonObject data =
            await(ApiClient::instance().post(QStringLiteral("/auth/login-sms"), QJsonValue(body)))
                .toObject();
        User u{text(data.value("user").toObject(), "id"), text(data, "token"), nickname};
        if (u.id.isEmpty() || u.token.isEmpty()) {
            throw std::runtime_error("sign-in failed");
        }
        as(u);
        await(ApiClient::instance().patch(QStringLiteral("/user/me"),
                                          QJsonObject{{"nickname", nickname}}));
        return u;
    }

    void as(const User &u) { await(TokenStore::save(u.token, u.id)); }

    void befriend(const User &a, const User &b) {
        as(a);
        await(FriendService::sendRequest(b.id));
        as(b);
        const auto requests = await(FriendService::listRequests());
        for (const QJsonObject &r : requests) {
            if (FriendService::requestStatus(r) == FriendService::pending) {
                await(FriendService::acceptRequest(text(r, "id")));
            }
        }
    }

    // Newest first, as the server pages them.
    QList<QJsonObject> p2pHistory(const User &viewer, const User &peer) {
        as(viewer);
        return await(MessageService::history(std::nullopt, 1, {}, peer.id));
    }
    QList<QJsonObject> groupHistory(const User &viewer, const QString &groupId) {
        as(viewer);
        return await(MessageService::history(std::nullopt, 2, groupId, {}));
    }
};

}  // namespace composer_test

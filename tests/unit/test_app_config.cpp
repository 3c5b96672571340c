#include "services/app_config.h"

#include <QtTest>

class TestAppConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void derivesEndpoints_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("ws");
        QTest::addColumn<QString>("media");
        QTest::newRow("https") << "https://im.example.cn"
                               << "https://im.example.cn/api/v1"
                               << "wss://im.example.cn/ws"
                               << "https://im.example.cn/uploads";
        QTest::newRow("http with port") << "http://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080/api/v1"
                                        << "ws://127.0.0.1:8080/ws"
                                        << "http://127.0.0.1:8080/uploads";
        QTest::newRow("trailing path dropped") << "https://h.cn:8443/api/v1/"
                                               << "https://h.cn:8443/api/v1"
                                               << "wss://h.cn:8443/ws"
                                               << "https://h.cn:8443/uploads";
    }
    void derivesEndpoints() {
        QFETCH(QString, server);
        AppConfig &c = AppConfig::instance();
        c.resetForTests();
        c.setServerUrl(QUrl(server));
        QTEST(c.restBase(), "rest");
        QTEST(c.wsUrl(), "ws");
        QTEST(c.mediaBase(), "media");
    }

    void commandLineWinsOverEnvironment() {
        qputenv("TOVI_SERVER", "https://env.example.cn");
        AppConfig &c = AppConfig::instance();
        c.resetForTests();
        c.load({QStringLiteral("tovi"), QStringLiteral("--server"),
                QStringLiteral("http://cli.example.cn:81")});
        QCOMPARE(c.restBase(), QStringLiteral("http://cli.example.cn:81/api/v1"));
        c.load({QStringLiteral("tovi")});
        QCOMPARE(c.restBase(), QStringLiteral("https://env.example.cn/api/v1"));
        qunsetenv("TOVI_SERVER");
    }

    void iceServersFollowTheHostWithoutBuiltInSecret() {
        AppConfig &c = AppConfig::instance();
        c.resetForTests();
        c.setServerUrl(QUrl(QStringLiteral("https://im.example.cn")));
        const auto list = c.iceServers();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(0).url, QStringLiteral("stun:im.example.cn:3478"));
        QCOMPARE(list.at(2).url, QStringLiteral("turn:im.example.cn:3478?transport=udp"));
        QCOMPARE(list.at(3).url, QStringLiteral("turn:im.example.cn:3478?transport=tcp"));
        QVERIFY(list.at(2).credential.isEmpty());
        c.setTurnCredentials(QStringLiteral("u"),
                             QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(c.iceServers().at(3).username, QStringLiteral("u"));
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"

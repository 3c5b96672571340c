// Stopping the dev server with SIGTERM or SIGINT: WebSockets get the
// going-away code and an answer being written reaches the client whole.

#include "dev_server.h"
#include "test_server_client.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>
#include <csignal>

class TestServerShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopsCleanlyOnSignal() {
        QFETCH(int, signalNumber);
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        ServerTestUser u(server, QStringLiteral("13600000001"));
        QVERIFY(!u.token.isEmpty());
        // Large enough that the answer is still being written when the signal comes.
        QByteArray file(24 << 20, Qt::Uninitialized);
        for (char &ch : file)
            ch = char(QRandomGenerator::global()->bounded(256));
        const ServerReply up = u.upload("file", file, "big.bin");
        QVERIFY2(up.ok(), qPrintable(up.msg));
        const QByteArray path = up.obj().value("path").toString().toLatin1();
        QVERIFY(u.connectWs() >= 0);

        QTcpSocket s;
        s.connectToHost(server.baseUrl().host(), quint16(server.baseUrl().port()));
        QVERIFY(s.waitForConnected(5000));
        s.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(s.waitForReadyRead(5000));
        server.sendSignal(signalNumber);
        QByteArray got = s.readAll();
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
            got += s.readAll();
        got += s.readAll();
        const qsizetype head = got.indexOf("\r\n\r\n");
        QVERIFY(got.startsWith("HTTP/1.1 200"));
        QCOMPARE(got.size() - head - 4, file.size());
        QVERIFY(got.mid(head + 4) == file);

        QTRY_COMPARE_WITH_TIMEOUT(u.socket()->state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(u.socket()->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        QVERIFY(server.waitForCleanExit(10000));
        QVERIFY(server.outputLines().contains(QStringLiteral("[server] stopped")));
    }
};

QTEST_GUILESS_MAIN(TestServerShutdown)
#include "test_server_shutdown.moc"

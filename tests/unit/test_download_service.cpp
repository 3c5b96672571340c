// Plain downloads against a scripted loopback server: what is sent, the
// bounds and failures, and files that are saved under safe, free names.

#include "scripted_http_server.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/download_service.h"
#include "services/token_store.h"
#include "task_await.h"
#include "utils/async.h"

#include <sys/stat.h>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;
using tovi_test::await;

namespace {

Reply body(const QByteArray &bytes, int status = 200) {
    Reply r;
    r.status = status;
    r.contentType = "application/octet-stream";
    r.body = bytes;
    return r;
}

struct Outcome {
    bool ok = false;
    QString value;  // the body or the saved path
    QString msg;
};

template <typename T>
Outcome outcomeOf(QCoro::Task<T> task) {
    Outcome out;
    try {
        const T v = await(std::move(task));
        out.ok = true;
        if constexpr (std::is_same_v<T, QByteArray>) {
            out.value = QString::fromUtf8(v);
        } else {
            out.value = v;
        }
    } catch (const ApiException &e) {
        out.msg = e.msg();
    }
    return out;
}

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

class TestDownloadService : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;

private Q_SLOTS:
    void initTestCase() {
        TokenStore::setKeychainEnabledForTests(false);
        TokenStore::resetMemoryForTests();
    }
    void init() {
        AppConfig::instance().resetForTests();
        DownloadService::limits() = DownloadLimits{};
        static int run = 0;
        folder_ = dir_.filePath(QString::number(++run));  // a fresh folder per test row
        DownloadService::setFolderForTests(folder_);
    }

    void fetch_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");  // the body, or the failure text ("*": any)
        QTest::addColumn<bool>("sent");       // whether anything reached the server
        QTest::newRow("body") << body("abc") << "http" << true << "abc" << true;
        QTest::newRow("empty body") << body("") << "http" << true << "" << true;
        QTest::newRow("not found") << body("nope", 404) << "http" << false << "*" << true;
        QTest::newRow("over the bound")
            << body(QByteArray(5000, 'x')) << "http" << false << "文件过大" << true;
        Reply endless = body(QByteArray(1000, 'x'));
        endless.endless = true;
        QTest::newRow("body without end") << endless << "http" << false << "文件过大" << true;
        Reply declared = body("");
        declared.declaredLength = 2LL << 30;  // and then nothing: refused before any body
        QTest::newRow("declared length past the bound")
            << declared << "http" << false << "文件过大" << true;
        QTest::newRow("silent server")
            << Reply::hang() << "http" << false << "下载超时，请检查网络后重试" << true;
        QTest::newRow("connection reset") << Reply::reset() << "http" << false << "*" << true;
        QTest::newRow("local file refused")
            << body("abc") << "file" << false << "下载地址无效" << false;
        QTest::newRow("other scheme refused")
            << body("abc") << "ftp" << false << "下载地址无效" << false;
    }
    void fetch() {
        QFETCH(Reply, reply);
        QFETCH(QString, scheme);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        ScriptedHttpServer server([reply](const ScriptedHttpServer::Request &) { return reply; });
        QVERIFY(server.listen());
        DownloadService::limits().maxFetchBytes = 4096;
        DownloadService::limits().stallTimeoutMs = 300;
        QString url = server.baseUrl() + QStringLiteral("/uploads/a.bin");
        if (scheme == QLatin1String("file")) {
            url = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("secret"))).toString();
        } else if (scheme != QLatin1String("http")) {
            url.replace(0, 4, scheme);
        }
        const Outcome out = outcomeOf(DownloadService::instance().fetch(url, nullptr));
        QCOMPARE(out.ok, ok);
        if (ok) {
            QCOMPARE(out.value, result);
        } else if (result == QLatin1String("*")) {
            QVERIFY(!out.msg.isEmpty());
        } else {
            QCOMPARE(out.msg, result);
        }
        QTEST(!server.requests().isEmpty(), "sent");
    }

    // A media reference may point anywhere: the session token never goes with it.
    void plainGetCarriesNoToken() {
        await(TokenStore::save(QStringLiteral("secret-token"), QStringLiteral("7")));
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) { return body("x"); });
        QVERIFY(server.listen());
        QCOMPARE(
            outcomeOf(DownloadService::instance().fetch(server.baseUrl() + "/a", nullptr)).value,
            QStringLiteral("x"));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().header("authorization").isEmpty());
        await(TokenStore::clear());
    }

    void savesUnderSafeFreeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");  // after two downloads under that name
        QTest::newRow("plain") << "报告.pdf" << QStringList{"报告 (2).pdf", "报告.pdf"};
        QTest::newRow("traversal")
            << "../report.pdf" << QStringList{"_report (2).pdf", "_report.pdf"};
        QTest::newRow("characters Windows refuses")
            << "a<b>?.txt" << QStringList{"a_b__ (2).txt", "a_b__.txt"};
        QTest::newRow("nothing left") << ".." << QStringList{"文件", "文件 (2)"};
    }
    void savesUnderSafeFreeNames() {
        QFETCH(QString, name);
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &r) {
            return body(r.path().endsWith("/1") ? "first" : "second");
        });
        QVERIFY(server.listen());
        const mode_t oldMask = ::umask(022);
        // Both at once: neither may end in the other's file.
        auto first = DownloadService::instance().saveFile(server.baseUrl() + "/1", name, nullptr);
        auto second = DownloadService::instance().saveFile(server.baseUrl() + "/2", name, nullptr);
        const Outcome a = outcomeOf(std::move(first));
        const Outcome b = outcomeOf(std::move(second));
        QVERIFY2(a.ok && b.ok, qPrintable(a.msg + b.msg));
        QTEST(filesIn(folder_), "files");
        QVERIFY(a.value != b.value);
        for (const auto &[path, content] : {std::pair{a.value, "first"}, {b.value, "second"}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray(content));
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder_).absolutePath());
            // A download is the user's file like any other: the umask decides.
            QCOMPARE(QFileInfo(path).permissions() & 0x0777,
                     QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
        }
        ::umask(oldMask);
    }

    void failedSaveLeavesNoFile_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("how");  // "none", "cancel" or "drop the control"
        QTest::addColumn<QString>("msg");  // "*": any
        QTest::newRow("not found") << body("missing", 404) << "none"
                                   << "*";
        QTest::newRow("over the bound") << body(QByteArray(5000, 'x')) << "none"
                                        << "文件过大";
        Reply declared = body("");
        declared.declaredLength = 2LL << 30;
        QTest::newRow("declared length past the bound") << declared << "none"
                                                        << "文件过大";
        QTest::newRow("cancelled") << Reply::hang() << "cancel"
                                   << "下载已取消";
        QTest::newRow("control destroyed") << Reply::hang() << "drop the control"
                                           << "下载已取消";
    }
    void failedSaveLeavesNoFile() {
        QFETCH(Reply, reply);
        QFETCH(QString, how);
        QFETCH(QString, msg);
        ScriptedHttpServer server([reply](const ScriptedHttpServer::Request &) { return reply; });
        QVERIFY(server.listen());
        DownloadService::limits().maxFileBytes = 4096;
        auto *control = new DownloadControl;
        auto task = DownloadService::instance().saveFile(server.baseUrl() + "/f", "a.txt", control);
        if (how == QLatin1String("cancel")) {
            QTRY_COMPARE(server.requests().size(), 1);
            control->cancel();
        } else if (how == QLatin1String("drop the control")) {
            QTRY_COMPARE(server.requests().size(), 1);
            delete control;
            control = nullptr;
        }
        const Outcome out = outcomeOf(std::move(task));
        delete control;
        QVERIFY(!out.ok);
        if (msg == QLatin1String("*")) {
            QVERIFY(!out.msg.isEmpty());
        } else {
            QCOMPARE(out.msg, msg);
        }
        QCOMPARE(filesIn(folder_), QStringList());
    }

    void progressIsReported() {
        const QByteArray bytes(3000, 'p');
        ScriptedHttpServer server(
            [bytes](const ScriptedHttpServer::Request &) { return body(bytes); });
        QVERIFY(server.listen());
        DownloadControl control;
        QSignalSpy progress(&control, &DownloadControl::progress);
        const Outcome out = outcomeOf(
            DownloadService::instance().saveFile(server.baseUrl() + "/f", "p.bin", &control));
        QVERIFY2(out.ok, qPrintable(out.msg));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(bytes.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(bytes.size()));
    }

    // A server whose certificate the system does not trust is refused, and
    // served once its CA is configured: downloads share the program's CA set-up.
    void trustsTheConfiguredCa() {
        QTemporaryDir certs;
        auto ssl = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(certs.path());
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QVERIFY(ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=tovi test CA", "-keyout", "ca.key", "-out", "ca.pem"}));
        QVERIFY(ssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                     "server.key", "-out", "server.csr"}));
        QFile ext(certs.filePath(QStringLiteral("ext.cnf")));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        QVERIFY(
            ssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", "ext.cnf", "-out", "server.pem"}));
        QFile certFile(certs.filePath(QStringLiteral("server.pem")));
        QFile keyFile(certs.filePath(QStringLiteral("server.key")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        ScriptedHttpServer server([](const ScriptedHttpServer::Request &) { return body("tls"); });
        server.setTls(QSslCertificate(&certFile), QSslKey(&keyFile, QSsl::Rsa));
        QVERIFY(server.listen());
        const QString url = server.baseUrl() + QStringLiteral("/a");
        QVERIFY(url.startsWith(QLatin1String("https://")));

        QVERIFY(!outcomeOf(DownloadService::instance().fetch(url, nullptr)).ok);
        AppConfig::instance().setCaFile(certs.filePath(QStringLiteral("ca.pem")));
        const Outcome out = outcomeOf(DownloadService::instance().fetch(url, nullptr));
        QVERIFY2(out.ok, qPrintable(out.msg));
        QCOMPARE(out.value, QStringLiteral("tls"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadService)
#include "test_download_service.moc"

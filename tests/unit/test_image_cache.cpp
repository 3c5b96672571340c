#include "scripted_http_server.h"
#include "services/download_service.h"
#include "services/image_cache.h"

#include <qcoro/qcorotask.h>
#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;

namespace {

QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

class TestImageCache : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ScriptedHttpServer> server;

    ImageCache &cache() { return ImageCache::instance(); }
    QString url(const char *path) const { return server->baseUrl() + QLatin1String(path); }
    int downloadsOf(const QByteArray &path) const {
        int n = 0;
        for (const auto &r : server->requests()) {
            n += r.path() == path ? 1 : 0;
        }
        return n;
    }

private Q_SLOTS:
    void init() {
        server = std::make_unique<ScriptedHttpServer>([](const ScriptedHttpServer::Request &r) {
            Reply reply;
            reply.contentType = "image/png";
            if (r.path() == "/big.png") {
                reply.body = png(400, 200);
            } else if (r.path() == "/junk.png") {
                reply.body = "not a picture";
            } else if (r.path() == "/missing.png") {
                reply.status = 404;
            } else if (r.path() == "/endless.png") {
                reply.body = png(32, 32).repeated(64);
                reply.endless = true;
            } else if (r.path() == "/declared-huge.png") {
                reply.declaredLength = 2LL << 30;  // and then nothing
            } else {
                reply.body = png(32, 32);
            }
            return reply;
        });
        QVERIFY(server->listen());
        cache().setDiskFolderForTests(
            dir.filePath(QStringLiteral("images-%1").arg(server->port())));
        cache().clearMemory();
    }

    void loadsOnceThenFromMemoryThenFromDisk() {
        const mode_t oldMask = ::umask(022);
        const QImage first = QCoro::waitFor(cache().load(url("/a.png")));
        ::umask(oldMask);
        QCOMPARE(first.size(), QSize(32, 32));
        // Which pictures a user has seen is theirs only.
        const QString folder = dir.filePath(QStringLiteral("images-%1").arg(server->port()));
        QCOMPARE(QFileInfo(folder).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        const QFileInfoList kept = QDir(folder).entryInfoList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(cache().cached(url("/a.png")).has_value());
        QCOMPARE(QCoro::waitFor(cache().load(url("/a.png"))).size(), QSize(32, 32));
        QCOMPARE(downloadsOf("/a.png"), 1);

        // A new process: memory empty, the bytes on disk.
        cache().clearMemory();
        QVERIFY(!cache().cached(url("/a.png")).has_value());
        QCOMPARE(QCoro::waitFor(cache().load(url("/a.png"))).size(), QSize(32, 32));
        QCOMPARE(downloadsOf("/a.png"), 1);
    }

    void concurrentRequestsShareOneDownload() {
        int done = 0;
        for (int i = 0; i < 5; ++i) {
            cache().load(url("/shared.png")).then([&done](const QImage &img) {
                done += img.isNull() ? 0 : 1;
            });
        }
        QTRY_COMPARE(done, 5);
        QCOMPARE(downloadsOf("/shared.png"), 1);
    }

    void scalesTheShorterSideDown() {
        const QImage img = QCoro::waitFor(cache().load(url("/big.png"), 50));
        QCOMPARE(img.height(), 50);
        QCOMPARE(img.width(), 100);
        // The full-size picture is a separate entry.
        QCOMPARE(QCoro::waitFor(cache().load(url("/big.png"))).size(), QSize(400, 200));
    }

    void failuresGiveANullImageAndAreNotKept_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("not a picture") << QStringLiteral("/junk.png");
        QTest::newRow("404") << QStringLiteral("/missing.png");
        QTest::newRow("not http") << QStringLiteral("file:///etc/passwd");
        // Bounded while reading: neither waits for the whole body.
        QTest::newRow("body without end") << QStringLiteral("/endless.png");
        QTest::newRow("declared past the bound") << QStringLiteral("/declared-huge.png");
    }

    void failuresGiveANullImageAndAreNotKept() {
        QFETCH(QString, path);
        DownloadService::limits().maxFetchBytes = 256 << 10;
        const QString target = path.startsWith(QLatin1Char('/')) ? server->baseUrl() + path : path;
        bool done = false;
        QImage img;
        cache().load(target).then([&](const QImage &i) {
            img = i;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        DownloadService::limits() = DownloadLimits{};
        QVERIFY(img.isNull());
        QVERIFY(!cache().cached(target).has_value());
        QVERIFY(QDir(cache().diskFolder()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "test_image_cache.moc"

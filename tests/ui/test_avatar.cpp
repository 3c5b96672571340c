#include "scripted_http_server.h"
#include "services/image_cache.h"
#include "widgets/avatar.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Reply = ScriptedHttpServer::Reply;

class TestAvatar : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { ImageCache::instance().setDiskFolderForTests(dir.path()); }

    void pictureReplacesThePlaceholderOnceLoaded() {
        QImage img(80, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        ScriptedHttpServer server([bytes](const ScriptedHttpServer::Request &r) {
            Reply reply;
            reply.contentType = "image/png";
            reply.status = r.path() == "/a.png" ? 200 : 404;
            reply.body = reply.status == 200 ? bytes : QByteArray();
            return reply;
        });
        QVERIFY(server.listen());

        Avatar avatar(server.baseUrl() + QStringLiteral("/a.png"), QStringLiteral("小明"), 40);
        QVERIFY(!avatar.showsPicture());  // the placeholder while it loads
        QSignalSpy loaded(&avatar, &Avatar::pictureLoaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(avatar.showsPicture());
        // Cropped to fill: the red picture covers the centre of the square.
        const QImage shown = avatar.grab().toImage();
        QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::red));

        // A failing picture keeps the placeholder; a media path is never fetched.
        avatar.setSource(server.baseUrl() + QStringLiteral("/gone.png"), QStringLiteral("小明"));
        QTest::qWait(200);
        QVERIFY(!avatar.showsPicture());
        const qsizetype before = server.requests().size();
        avatar.setSource(QStringLiteral("/uploads/a.png"), QString());
        QTest::qWait(50);
        QVERIFY(!avatar.showsPicture());
        QCOMPARE(server.requests().size(), before);
    }
};

QTEST_MAIN(TestAvatar)
#include "test_avatar.moc"

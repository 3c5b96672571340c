// Composer figures: Enter to the painted pending bubble, and a 10 MB file
// upload from the composer to the dev server on loopback with its progress.
// Prints medians and the ratio to each budget / baseline.

#include "dev_server.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "pages/desktop/desktop_composer.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "services/upload_service.h"
#include "utils/json_read.h"
#include "widgets/chat_input.h"
#include "widgets/timeline_view.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>

namespace {

// Waits in a real event loop: QTest::qWaitFor sleeps between its checks, and an
// upload, whose data the network thread asks the main thread for piece by piece,
// would then measure those sleeps instead of the transfer.
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    T value{};
    task.then(
        [&](const T &v) {
            value = v;
            done = true;
            loop.quit();
        },
        [&](const std::exception &) {
            done = true;
            loop.quit();
        });
    if (!done) {
        loop.exec();
    }
    return value;
}

void await(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    auto finish = [&] {
        done = true;
        loop.quit();
    };
    task.then(finish, [&](const std::exception &) { finish(); });
    if (!done) {
        loop.exec();
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TOVI_DATA_HOME", home.path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    TokenStore::setKeychainEnabledForTests(false);
    LocalDB::instance().setDirectoryForTests(home.path());
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();
    QStringList ids;
    for (int i = 0; i < 2; ++i) {
        QJsonObject body{{"phone", QStringLiteral("1360000000%1").arg(i)},
                         {"code", DevServer::smsCode()}};
        const QJsonObject data =
            await(ApiClient::instance().post(QStringLiteral("/auth/login-sms"), QJsonValue(body)))
                .toObject();
        ids << json::text(data.value("user").toObject().value("id"));
        await(TokenStore::save(json::text(data.value("token")), ids.last()));
    }
    // Signed in as the second user, chatting with the first.
    ConversationItem item;
    item.id = QStringLiteral("p2p:") + ids.first();
    item.peerId = ids.first();
    item.name = QStringLiteral("对方");
    DesktopChatArea area(item);
    DesktopChatAreaView view(&area);
    view.resize(800, 700);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    DesktopComposer *composer = view.composer();
    ChatInput *input = composer->input();
    TimelineView *timeline = view.timeline();

    // 1. Enter to the painted pending bubble.
    std::vector<double> enterMs;
    bool painted = false;
    QObject::connect(timeline, &TimelineView::painted, [&] { painted = true; });
    for (int i = 0; i < 300; ++i) {
        input->setPlainText(
            QStringLiteral("第 %1 条消息，用来测量从回车到气泡画出来的时间").arg(i));
        QCoreApplication::processEvents();
        painted = false;
        const int before = timeline->count();
        QElapsedTimer t;
        t.start();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(input, &enter);
        while (!(painted && timeline->count() == before + 1)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (t.elapsed() > 2000) {
                break;
            }
        }
        enterMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i % 20 == 19) {
            QTest::qWait(50);  // let the sends' answers arrive between bursts
        }
    }
    const double med = median(enterMs);
    std::printf(
        "Enter -> painted pending bubble (300 sends, %d bubbles at the end): median %.2f ms, "
        "p95 %.2f ms, max %.2f ms; budget 16 ms, median/budget %.2f\n",
        timeline->count(), med, pct(enterMs, 0.95), pct(enterMs, 1.0), med / 16.0);

    // 2. A 10 MB file through the composer's upload with progress, against the bare client.
    const QString path = home.filePath(QStringLiteral("big.bin"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 10; ++i) {
            chunk[0] = char(i);
            f.write(chunk);
        }
    }
    const double mb = 10.0 * (1 << 20) / 1e6;
    std::vector<double> composerMs, bareMs;
    int progressSteps = 0;
    QObject::connect(composer->uploadProgress(), &QProgressBar::valueChanged,
                     [&](int) { ++progressSteps; });
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        QString bare = path;
        QString kind = QStringLiteral("file");
        const QString url = await(UploadService::upload(std::move(kind), std::move(bare)));
        bareMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (url.isEmpty()) {
            std::fprintf(stderr, "bare upload failed\n");
            return 1;
        }
        t.restart();
        QString p = path;
        await(composer->sendFile(std::move(p)));
        composerMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Where the time goes: the same multipart POST on a bare QNetworkAccessManager,
    // the body once from the open file and once from memory.
    auto rawPost = [&](bool fromMemory) {
        QFile *f = new QFile(path);
        f->open(QIODevice::ReadOnly);
        auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"big.bin\""));
        if (fromMemory) {
            part.setBody(f->readAll());
            delete f;
        } else {
            part.setBodyDevice(f);
            f->setParent(mp);
        }
        mp->append(part);
        QNetworkRequest req(QUrl(server.restBase().toString() + QStringLiteral("/upload/file")));
        req.setRawHeader("Authorization",
                         "Bearer " + TokenStore::token().value_or(QString()).toUtf8());
        QElapsedTimer t;
        t.start();
        QNetworkReply *r = ApiClient::instance().network().post(req, mp);
        mp->setParent(r);
        if (!r->isFinished()) {
            QEventLoop loop;
            QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        r->deleteLater();
        return double(t.nsecsElapsed()) / 1e6;
    };
    const double rawFile = rawPost(false);
    const double rawMemory = rawPost(true);
    std::printf(
        "bare QNetworkAccessManager multipart POST of the same file: body from the file "
        "%.1f ms = %.0f MB/s, body from memory %.1f ms = %.0f MB/s\n",
        rawFile, mb / (rawFile / 1000.0), rawMemory, mb / (rawMemory / 1000.0));
    const double cm = median(composerMs);
    const double bm = median(bareMs);
    std::printf(
        "10 MB file upload on loopback: composer (upload + send, progress shown, %d "
        "progress updates over 5 runs) median %.1f ms = %.0f MB/s; bare UploadService %.1f "
        "ms = %.0f MB/s; ratio %.2f; target >= 100 MB/s\n",
        progressSteps, cm, mb / (cm / 1000.0), bm, mb / (bm / 1000.0), cm / bm);
    return 0;
}

// Moments panel figures on the dev server, at the width of the shell's middle
// column: from choosing the tab to the first painted page of cards (target
// 150 ms); the time per frame while scrolling a feed of 1,000 posts with
// pictures once they are cached (target 8 ms); the resident memory after
// scrolling through all 1,000, above what it was when the panel started
// (target 64 MB).

#include "../tests/integration/test_server_client.h"
#include "bench_support.h"
#include "dev_server.h"
#include "pages/desktop/desktop_moments_panel.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/token_store.h"
#include "state/moments_feed_state.h"
#include "theme/desktop_theme.h"
#include "widgets/moment_feed_delegate.h"
#include "widgets/moment_feed_pane.h"
#include "widgets/moment_feed_view.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr double kFirstPageTargetMs = 150;
constexpr double kFrameTargetMs = 8;
constexpr double kMemoryTargetMb = 64;
constexpr int kPosts = 1000;
constexpr int kPictures = 240;  // distinct pictures the posts share
constexpr int kFirstPageRuns = 12;
constexpr int kStep = 97;  // pixels per scrolled frame
constexpr int kHeight = 800;

const QString kTexts[] = {
    QStringLiteral("周末去爬山了，天气很好"),
    QStringLiteral("新开的咖啡店不错 https://example.org/cafe"),
    QStringLiteral("今天加班到很晚，回家路上看到了很美的夜景。城市的灯光一盏一盏亮起来，"
                   "突然觉得一天的疲惫都值得了。"),
    QStringLiteral("🎉"),
    QStringLiteral("读完了一本书，推荐给大家"),
};

QByteArray picture(int n) {
    QImage img(480 + (n % 5) * 40, 360 + (n % 3) * 60, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(n * 37 % 360, 120 + n % 100, 200));
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(img.rect().adjusted(40, 40, -40, -40));
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(n));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
    return bytes;
}

double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Runs the event loop until `done` or `ms` pass; false on time-out.
template <typename F>
bool until(F done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Notes when the feed's viewport has painted cards.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(MomentFeedView *view) : view_(view) {
        view->viewport()->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && view_->model() && view_->model()->rowCount() > 0) {
            painted = true;
        }
        return false;
    }

private:
    MomentFeedView *view_;
};

bool seed(DevServer &server, ServerTestUser &a, ServerTestUser &b) {
    if (!b.call("POST", "/friends/requests", QJsonObject{{"target_id", a.id}}).ok()) {
        return false;
    }
    const QJsonArray requests = a.call("GET", QStringLiteral("/friends/requests")).list();
    if (requests.isEmpty()) {
        return false;
    }
    const QString rid = requests.first().toObject().value("id").toVariant().toString();
    if (!a.call("POST", QStringLiteral("/friends/requests/") + rid + "/accept").ok()) {
        return false;
    }
    QStringList urls;
    for (int i = 0; i < kPictures; ++i) {
        const ServerReply r = b.upload("image", picture(i), QStringLiteral("p%1.jpg").arg(i));
        const QString url = r.obj().value("url").toString();
        if (url.isEmpty()) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(r.msg));
            return false;
        }
        urls << url;
    }
    int next = 0;
    for (int i = 0; i < kPosts; ++i) {
        // One in ten is text only; the rest carry 1 to 9 pictures.
        const int count = i % 10 == 0 ? 0 : 1 + (i * 7) % 9;
        QJsonArray media;
        for (int k = 0; k < count; ++k) {
            media.append(QJsonObject{{"type", "image"}, {"url", urls[next++ % urls.size()]}});
        }
        QJsonObject body{{"content", QString(kTexts[i % 5] + QString::number(i))}};
        if (!media.isEmpty()) {
            body.insert("media", media);
        }
        ServerTestUser &author = i % 4 == 0 ? a : b;
        if (!author.call("POST", "/moments", body).ok()) {
            std::fprintf(stderr, "post %d failed\n", i);
            return false;
        }
    }
    Q_UNUSED(server);
    return true;
}

std::unique_ptr<QWidget> hostWith(DesktopMomentsPanel **panel) {
    auto host = std::make_unique<QWidget>();
    host->resize(DesktopTheme::middleWidth, kHeight);
    *panel = new DesktopMomentsPanel(host.get());
    (*panel)->setGeometry(0, 0, DesktopTheme::middleWidth, kHeight);
    (*panel)->hide();
    host->show();
    QCoreApplication::processEvents();
    return host;
}

void firstPage() {
    std::vector<double> runs;
    for (int r = 0; r < kFirstPageRuns; ++r) {
        DesktopMomentsPanel *panel = nullptr;
        std::unique_ptr<QWidget> host = hostWith(&panel);
        PaintWatch watch(panel->pane()->feed());
        QElapsedTimer t;
        t.start();
        panel->show();  // what choosing the tab does
        if (!until([&] { return watch.painted; })) {
            std::fprintf(stderr, "first page never painted\n");
            return;
        }
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        host.reset();
        pump(50);
    }
    const double ms = bench::median(runs);
    std::printf(
        "tab chosen → first page of %d cards painted (dev server, median of %d): %.1f ms "
        "(target %.0f ms, ratio %.2f)\n",
        MomentsFeedState::kPageSize, kFirstPageRuns, ms, kFirstPageTargetMs,
        ms / kFirstPageTargetMs);
}

struct Frames {
    double median = 0;
    double p95 = 0;
    double max = 0;
    int count = 0;
};

Frames scrollThrough(MomentFeedView *view) {
    QScrollBar *bar = view->verticalScrollBar();
    std::vector<double> frames;
    for (int v = 0; v <= bar->maximum(); v += kStep) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        view->viewport()->repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        // Decoded pictures arrive between frames, as they would at 60 Hz.
        QCoreApplication::processEvents();
    }
    std::sort(frames.begin(), frames.end());
    Frames out;
    out.count = int(frames.size());
    if (!frames.empty()) {
        out.median = frames[frames.size() / 2];
        out.p95 = frames[size_t(double(frames.size()) * 0.95)];
        out.max = frames.back();
    }
    return out;
}

void scrollAndMemory() {
    ImageCache::instance().clearMemory();
    DesktopMomentsPanel *panel = nullptr;
    std::unique_ptr<QWidget> host = hostWith(&panel);
    MomentsFeedState *state = panel->state();
    MomentFeedView *view = panel->pane()->feed();
    panel->show();
    if (!until([&] { return state->loaded() && !state->loading(); })) {
        std::fprintf(stderr, "first page did not load\n");
        return;
    }
    pump(300);
    const double startMb = residentMb();

    // Down to the end, page by page, as a reader would; pictures load on the way.
    QScrollBar *bar = view->verticalScrollBar();
    QElapsedTimer all;
    all.start();
    while (state->hasMore() || state->loadingMore()) {
        for (int v = bar->value(); v <= bar->maximum(); v += kStep) {
            bar->setValue(v);
            QCoreApplication::processEvents();
        }
        if (!until([&] { return !state->loadingMore(); })) {
            std::fprintf(stderr, "a page did not load\n");
            return;
        }
        QCoreApplication::processEvents();
        if (bar->value() >= bar->maximum() && !state->hasMore()) {
            break;
        }
    }
    const double loadAllS = double(all.elapsed()) / 1000.0;
    if (state->items().size() != kPosts) {
        std::fprintf(stderr, "feed holds %lld posts\n", qint64(state->items().size()));
        return;
    }
    // Through once more at reading pace, so that every picture is downloaded and decoded.
    for (int v = 0; v <= bar->maximum(); v += kStep) {
        bar->setValue(v);
        pump(8);
    }
    pump(500);
    const double afterMb = residentMb();

    const Frames f = scrollThrough(view);
    const double afterFramesMb = residentMb();
    std::printf(
        "scroll %d posts with pictures, cached, %d px per frame: %d frames, median %.3f ms, "
        "p95 %.3f ms, max %.3f ms (target %.0f ms, ratio of p95 %.2f); %d pictures held at the "
        "end; paging through all took %.1f s\n",
        kPosts, kStep, f.count, f.median, f.p95, f.max, kFrameTargetMs, f.p95 / kFrameTargetMs,
        view->feedDelegate()->picturesHeld(), loadAllS);
    const double grown = std::max(afterMb, afterFramesMb) - startMb;
    std::printf(
        "resident memory: %.1f MB at the panel's start, %.1f MB after scrolling all %d, "
        "%.1f MB after the timed pass; growth %.1f MB (target %.0f MB, ratio %.2f)\n",
        startMb, afterMb, kPosts, afterFramesMb, grown, kMemoryTargetMb, grown / kMemoryTargetMb);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVI_AUDIO", "test");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TOVI_DATA_HOME", dir.path().toUtf8());
    TokenStore::setKeychainEnabledForTests(false);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();
    ImageCache::instance().setDiskFolderForTests(dir.path() + QStringLiteral("/images"));
    ServerTestUser a(server, QStringLiteral("13700000001"));
    ServerTestUser b(server, QStringLiteral("13700000002"));
    QElapsedTimer seeding;
    seeding.start();
    if (!seed(server, a, b)) {
        return 1;
    }
    std::printf("seeded %d posts over %d pictures in %.1f s\n", kPosts, kPictures,
                double(seeding.elapsed()) / 1000.0);
    if (!bench::run(TokenStore::save(a.token, a.id))) {
        return 1;
    }
    firstPage();
    scrollAndMemory();
    return 0;
}

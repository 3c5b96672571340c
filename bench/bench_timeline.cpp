// Chat timeline figures: from opening a conversation with 50 cached messages
// to its first painted timeline; the time per painted frame while scrolling a
// timeline of 5,000 loaded messages of mixed kinds; the heap per loaded text
// message beyond its text; a burst of new messages arriving in one turn into
// an open chat until the window answers again; a 30-message page added at
// the top of 1,000 to 50,000 loaded messages, against giving the whole list
// again. Budgets: 50 ms, 8 ms, 3 KB, 1 s for 10,000 frames, pages flat within 1.5×.

#include "bench_support.h"
#include "pages/desktop/desktop_chat_area.h"
#include "pages/desktop/desktop_chat_area_view.h"
#include "services/app_config.h"
#include "services/image_cache.h"
#include "services/local_db.h"
#include "services/ws_client.h"
#include "widgets/timeline_view.h"

#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kOpenBudgetMs = 50;
constexpr double kFrameBudgetMs = 8;
constexpr double kBytesBudget = 3 * 1024;
constexpr int kOpenRuns = 15;
constexpr int kScrollMessages = 5000;
constexpr int kMemoryMessages = 20000;

const QString kMe = QStringLiteral("1");
const QString kPeer = QStringLiteral("2");

const QString kPhrases[] = {
    QStringLiteral("好的，明天见"),
    QStringLiteral("我到楼下了，你下来吧"),
    QStringLiteral("这个周末一起去爬山吗？天气预报说是晴天 https://example.org/weather"),
    QStringLiteral("收到 👍"),
    QStringLiteral("会议改到下午三点，记得带上报告。另外，上次说的那个方案我又想了想，"
                   "觉得第二种更稳妥一些，你看看有没有问题，有的话我们下午当面聊。"),
};

Message makeMessage(int i, bool mixed) {
    Message m;
    m.id = QStringLiteral("m%1").arg(i);
    m.fromUser = (i % 3 == 0) ? kMe : kPeer;
    m.toUser = (i % 3 == 0) ? kPeer : kMe;
    m.createdAt = 1700000000000LL - qint64(i) * 60000;
    m.content = kPhrases[i % 5];
    if (!mixed) {
        return m;
    }
    switch (i % 10) {
        case 1:
            m.kind = QStringLiteral("image");
            m.content = QString();
            m.mediaUrl = QStringLiteral("/uploads/p/%1.png").arg(i);
            m.meta = QJsonObject{{"width", 400}, {"height", 300}};
            break;
        case 2:
            m.kind = QStringLiteral("voice");
            m.mediaUrl = QStringLiteral("/uploads/v/%1.m4a").arg(i);
            m.meta = QJsonObject{{"duration", 1 + i % 50}};
            break;
        case 3:
            m.kind = QStringLiteral("file");
            m.content = QStringLiteral("季度报告_%1.pdf").arg(i);
            break;
        case 4:
            m.kind = QStringLiteral("card");
            m.meta = QJsonObject{{"user_id", "9"}, {"nickname", "李四"}, {"xid", "lisi"}};
            break;
        case 5:
            m.replyTo = QJsonObject{{"id", "m0"}, {"kind", "image"}};
            break;
        case 6:
            m.kind = QStringLiteral("system");
            m.content = QStringLiteral("张三 加入了群聊");
            break;
        case 7:
            m.recalled = i % 20 == 7;
            break;
        case 8:
            m.content = QString(260, QChar(0x6C49));
            break;
        default:
            break;
    }
    return m;
}

BubbleInput inputFor(const Message &m) {
    return BubbleInput{m, false, m.fromUser == kMe, QStringLiteral("张三"), QString(), false};
}

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void openToFirstPaint(const QString &dir) {
    const QString key = ConversationItem::p2pKey(kPeer);
    QList<Message::Row> rows;
    for (int i = 0; i < 50; ++i) {
        Message m = makeMessage(i, true);
        m.conversationId = key;
        m.mediaUrl.reset();  // cached pictures would wait for the network
        if (m.kind == QLatin1String("image")) {
            m.kind = QStringLiteral("text");
        }
        rows << m.toRow();
    }
    LocalDB::instance().setDirectoryForTests(dir);
    LocalDB::instance().upsertMessages(rows);
    ConversationItem item;
    item.id = key;
    item.peerId = kPeer;
    item.name = QStringLiteral("张三");
    QList<double> runs;
    for (int r = 0; r < kOpenRuns; ++r) {
        DesktopChatArea::resetForTests();
        QElapsedTimer t;
        t.start();
        auto area = std::make_unique<DesktopChatArea>(item);
        auto view = std::make_unique<DesktopChatAreaView>(area.get());
        bool painted = false;
        QObject::connect(view->timeline(), &TimelineView::painted, [&] {
            if (view->timeline()->count() == 50) {
                painted = true;
            }
        });
        view->resize(800, 900);
        view->show();
        area->open();
        while (!painted && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        runs << t.nsecsElapsed() / 1e6;
        view.reset();
        area.reset();
        QCoreApplication::processEvents();
    }
    const double ms = median(runs);
    std::printf(
        "open with 50 cached → first painted timeline: median %.2f ms over %d runs "
        "(budget %.0f ms, ratio %.2f)\n",
        ms, kOpenRuns, kOpenBudgetMs, ms / kOpenBudgetMs);
}

void scrollFrames() {
    QList<BubbleInput> items;
    items.reserve(kScrollMessages);
    for (int i = 0; i < kScrollMessages; ++i) {
        items << inputFor(makeMessage(i, true));
    }
    TimelineView view;
    view.resize(800, 900);
    view.show();
    QElapsedTimer load;
    load.start();
    view.setItems(items);
    const double loadMs = load.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    QList<double> frames;
    for (int v = bar->maximum(); v > 0; v -= 97) {
        bar->setValue(v);
        QElapsedTimer t;
        t.start();
        view.viewport()->repaint();
        frames << t.nsecsElapsed() / 1e6;
        if (frames.size() % 50 == 0) {
            QCoreApplication::processEvents();
        }
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) {
        sum += f;
    }
    const double mean = sum / frames.size();
    const double p95 = frames.at(int(frames.size() * 0.95));
    std::printf(
        "scroll %d mixed messages: %lld frames, mean %.3f ms, p95 %.3f ms, max %.3f ms "
        "(budget %.0f ms, ratio of p95 %.2f); measuring all rows took %.1f ms\n",
        kScrollMessages, qint64(frames.size()), mean, p95, frames.last(), kFrameBudgetMs,
        p95 / kFrameBudgetMs, loadMs);
}

void memoryPerTextMessage() {
    QList<BubbleInput> items;
    items.reserve(kMemoryMessages);
    qint64 textBytes = 0;
    for (int i = 0; i < kMemoryMessages; ++i) {
        Message m = makeMessage(i, false);
        m.content = kPhrases[i % 5] + QString::number(i);  // each its own text
        textBytes += m.content->size() * 2;
        items << inputFor(m);
    }
    TimelineView view;
    view.resize(800, 900);
    view.show();
    QCoreApplication::processEvents();
    const size_t before = mallinfo2().uordblks;
    view.setItems(items);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    items.clear();  // the view holds the messages now
    const size_t after = mallinfo2().uordblks;
    const double perMessage = double(qint64(after) - qint64(before)) / kMemoryMessages;
    // The texts were allocated before the measure began and are shared, so the
    // difference is what the timeline adds per message.
    std::printf(
        "heap per loaded text message beyond its text: %.0f bytes over %d messages "
        "(texts average %.0f bytes; budget %.0f, ratio %.2f)\n",
        perMessage, kMemoryMessages, double(textBytes) / kMemoryMessages, kBytesBudget,
        perMessage / kBytesBudget);
}

QString frameOf(int i) {
    const QJsonObject data{{"id", QStringLiteral("b%1").arg(i)},
                           {"chat_type", 1},
                           {"from_user", kPeer},
                           {"kind", "text"},
                           {"content", kPhrases[i % 5]},
                           {"created_at", double(1800000000000LL + i)}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "new_message"}, {"data", data}})
                                 .toJson(QJsonDocument::Compact));
}

// Frames as one read of the socket hands them over: all in one turn of the
// event loop; then the time until a posted event is handled again.
void burst() {
    ConversationItem item;
    item.id = ConversationItem::p2pKey(kPeer);
    item.peerId = kPeer;
    item.name = QStringLiteral("张三");
    double perMessage1k = 0;
    for (const int n : {1000, 3000, 10000}) {
        QStringList frames;
        for (int i = 0; i < n; ++i) {
            frames << frameOf(i);
        }
        DesktopChatArea::resetForTests();
        auto area = std::make_unique<DesktopChatArea>(item);
        auto view = std::make_unique<DesktopChatAreaView>(area.get());
        view->resize(800, 900);
        view->show();
        area->open();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        for (const QString &f : frames) {
            WsClient::instance().injectFrameForTests(f);
        }
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = true; });
        while (!answered) {
            QCoreApplication::processEvents();
        }
        const double ms = t.nsecsElapsed() / 1e6;
        view->timeline()->viewport()->repaint();
        const double perMessage = ms * 1000 / n;
        if (n == 1000) {
            perMessage1k = perMessage;
        }
        std::printf(
            "burst of %d frames into the open chat → answering again: %.1f ms (%.1f µs a "
            "message, %.2f× the 1,000 burst's; %d shown; budget 1000 ms, ratio %.2f)\n",
            n, ms, perMessage, perMessage / perMessage1k, view->timeline()->count(), ms / 1000);
        view.reset();
        area.reset();
        QCoreApplication::processEvents();
    }
}

// A page of 30 older messages at the top of a long chat: added to what is
// shown, against the whole list given again (what every page cost before).
void pageAtTheTop() {
    constexpr int kPage = 30;
    constexpr int kRounds = 7;
    double first = 0;
    for (const int loaded : {1000, 10000, 50000}) {
        QList<BubbleInput> items;
        items.reserve(loaded + kPage * kRounds * 2);
        for (int i = 0; i < loaded + kPage * kRounds * 2; ++i) {
            items << inputFor(makeMessage(i, false));
        }
        TimelineView added;
        TimelineView whole;
        for (TimelineView *v : {&added, &whole}) {
            v->resize(800, 900);
            v->show();
            v->setTopSlot(true, false);
            v->setItems(items.mid(0, loaded));
            v->verticalScrollBar()->setValue(0);  // reading at the top, as when paging
        }
        QCoreApplication::processEvents();
        std::vector<double> pageMs;
        std::vector<double> wholeMs;
        int shown = loaded;
        for (int r = 0; r < kRounds; ++r) {  // interleaved rounds
            const QList<BubbleInput> page = items.mid(shown, kPage);
            QElapsedTimer t;
            t.start();
            added.addOlder(page);
            added.viewport()->repaint();
            pageMs.push_back(t.nsecsElapsed() / 1e6);
            shown += kPage;
            t.restart();
            whole.setItems(items.mid(0, shown));
            whole.viewport()->repaint();
            wholeMs.push_back(t.nsecsElapsed() / 1e6);
        }
        const double page = bench::median(pageMs);
        if (loaded == 1000) {
            first = page;
        }
        std::printf(
            "a %d-message page on top of %d loaded: %.3f ms (%.2f× the page at 1,000; "
            "budget 1.5×); the whole list again %.2f ms (%.0f× the page)\n",
            kPage, loaded, page, page / first, bench::median(wholeMs),
            bench::median(wholeMs) / page);
    }
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOVI_AUDIO", "test");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TOVI_DATA_HOME", dir.path().toUtf8());
    // A loopback port nobody serves: history and pictures fail at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    AppConfig::instance().setServerUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    ImageCache::instance().setDiskFolderForTests(dir.path() + QStringLiteral("/images"));
    // TOVI_BENCH_ONLY=burst (or open, scroll, memory, page) runs one part, e.g. under a profiler.
    const QByteArray only = qgetenv("TOVI_BENCH_ONLY");
    auto part = [&only](const char *name) { return only.isEmpty() || only == name; };
    if (part("open")) {
        openToFirstPaint(dir.path());
    }
    if (part("scroll")) {
        scrollFrames();
    }
    if (part("memory")) {
        memoryPerTextMessage();
    }
    if (part("burst")) {
        burst();
    }
    if (part("page")) {
        pageAtTheTop();
    }
    return 0;
}

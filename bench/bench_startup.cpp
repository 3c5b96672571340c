// Start-up of the client against a minimal Qt Widgets window (the floor).
//
// Method: the benchmark starts its own X server (Xvfb) and watches the root
// window's children through xcb. A window that is created gets a DAMAGE
// object at once; its first frame is the first damage report after it was
// mapped, i.e. the moment its first pixels reached the server. Time counts
// from just before the process is spawned. The client is started with
// TOVI_STARTUP_TRACE=1 and prints when each routed screen began to paint; its
// figure is the first frame after the sign-in screen ("/login") began to
// paint (the splash may come before it). Every round uses a fresh data folder
// (TOVI_DATA_HOME), so no session exists and the sign-in screen is the goal.
// Rounds alternate floor and client; the median of 10 counts, after one
// warm-up round each. Resident memory is read 1 s after the frame, idle CPU
// over 5 s after that (once per program).
//
// Then the signed-in start against the dev server: a data folder holding the
// account's saved session and 1,000 (then 5,000) cached conversations, and
// the first frame after the shell ("/home") began to paint, which shows the
// cached list (the server's answer replaces it later), with no session bus
// (no keyring: the session is read from its file). Rounds alternate with the
// floor.
//
// Run it inside a session bus, as the desktop has one:
//   dbus-run-session -- build-rel/bench/bench_startup
// Targets: sign-in frame ≤ 1.5× the floor, memory ≤ 2× the floor, idle CPU ≈ 0;
// the list of 1,000 ≤ 2× the floor, of 5,000 ≤ 250 ms.

#include "bench_support.h"
#include "dev_server.h"
#include "models/conversation_item.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "test_server_client.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

extern char **environ;

namespace {

constexpr int kRounds = 10;
constexpr int kTimeoutMs = 20000;
constexpr int kSettleMs = 1000;
constexpr int kTargetWaitMs = 3000;
constexpr int kCpuWindowMs = 5000;
constexpr double kSignInTarget = 1.5;  // × the floor
constexpr double kListTarget = 2.0;    // × the floor, 1,000 conversations
constexpr double kLargeListTargetMs = 250;

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

pid_t spawn(const std::vector<QByteArray> &argv, const std::vector<QByteArray> &env, int outFd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> a;
    for (const QByteArray &s : argv) {
        a.push_back(const_cast<char *>(s.constData()));
    }
    a.push_back(nullptr);
    std::vector<char *> e;
    for (const QByteArray &s : env) {
        e.push_back(const_cast<char *>(s.constData()));
    }
    e.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

long rssKb(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// utime + stime of the process, in clock ticks.
long cpuTicks(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // Fields after the name start at "state" (3rd); utime is 14th, stime 15th.
    return fields.value(11).toLong() + fields.value(12).toLong();
}

class XServer {
public:
    bool start() {
        for (int n = 90; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                continue;
            }
            display_ = ":" + QByteArray::number(n);
            pid_ = spawn({"/usr/bin/Xvfb", display_, "-screen", "0", "1920x1080x24", "-nolisten",
                          "tcp", "-noreset"},
                         {}, -1);
            for (int i = 0; i < 100 && pid_ > 0; ++i) {
                usleep(50000);
                c_ = xcb_connect(display_.constData(), nullptr);
                if (!xcb_connection_has_error(c_)) {
                    return setUp();
                }
                xcb_disconnect(c_);
                c_ = nullptr;
            }
            stop(pid_);
            pid_ = -1;
        }
        return false;
    }
    ~XServer() {
        if (c_) {
            xcb_disconnect(c_);
        }
        stop(pid_);
    }

    QByteArray display() const { return display_; }
    xcb_connection_t *c() const { return c_; }
    uint8_t damageEvent() const { return damageEvent_; }

private:
    bool setUp() {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c_, &xcb_damage_id);
        if (!ext || !ext->present) {
            std::fprintf(stderr, "the X server has no DAMAGE extension\n");
            return false;
        }
        damageEvent_ = ext->first_event;
        auto *ver = xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr);
        free(ver);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        return true;
    }

    QByteArray display_;
    pid_t pid_ = -1;
    xcb_connection_t *c_ = nullptr;
    uint8_t damageEvent_ = 0;
};

struct Run {
    std::optional<double> firstFrameMs;   // first pixels of any screen
    std::optional<double> targetFrameMs;  // first pixels of the sign-in screen
    QStringList screens;                  // routed screens painted, in order
    long rssKb = -1;
    std::optional<double> idleCpuPercent;
};

// Watches the windows of one process from spawn to its first frames.
class Watch {
public:
    Watch(XServer &x, bool traced) : x_(x), traced_(traced) {}

    // `home` is the data folder to start with (a fresh one when empty);
    // `target` the screen whose first frame counts.
    Run run(const QByteArray &program, bool measureCpu, const QString &homeDir = {},
            const QString &target = QStringLiteral("/login"), const QByteArray &busAddress = {},
            const QByteArray &server = "http://127.0.0.1:9") {
        target_ = target;
        QTemporaryDir fresh;
        const QString home = homeDir.isEmpty() ? fresh.path() : homeDir;
        int pipeFds[2] = {-1, -1};
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            return {};
        }
        std::vector<QByteArray> env;
        for (char **e = environ; *e; ++e) {
            const QByteArray kv(*e);
            if (!kv.startsWith("DISPLAY=") && !kv.startsWith("QT_QPA_PLATFORM=") &&
                !kv.startsWith("TOVI_") &&
                (busAddress.isEmpty() || !kv.startsWith("DBUS_SESSION_BUS_ADDRESS="))) {
                env.push_back(kv);
            }
        }
        env.push_back("DISPLAY=" + x_.display());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("TOVI_DATA_HOME=" + home.toUtf8());
        env.push_back("TOVI_STARTUP_TRACE=1");
        env.push_back("TOVI_SERVER=" + server);
        if (!busAddress.isEmpty()) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
        }

        const double t0 = nowMs();
        const pid_t pid = spawn({program}, env, pipeFds[1]);
        close(pipeFds[1]);
        Run r;
        if (pid <= 0) {
            close(pipeFds[0]);
            return r;
        }
        out_ = pipeFds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);

        const double deadline = t0 + kTimeoutMs;
        while (nowMs() < deadline && !done()) {
            // A client that never shows the sign-in screen is given a while
            // after its first frame, then measured by that frame.
            if (firstDamage_ && nowMs() > *firstDamage_ + kTargetWaitMs) {
                break;
            }
            pump(50);
        }
        if (firstDamage_) {
            r.firstFrameMs = *firstDamage_ - t0;
        }
        if (auto f = targetFrame()) {
            r.targetFrameMs = *f - t0;
        }
        const double settleUntil = nowMs() + kSettleMs;
        while (nowMs() < settleUntil) {
            pump(50);
        }
        r.rssKb = rssKb(pid);
        if (measureCpu) {
            const long before = cpuTicks(pid);
            const double start = nowMs();
            while (nowMs() < start + kCpuWindowMs) {
                pump(100);
            }
            const long after = cpuTicks(pid);
            const double seconds = (nowMs() - start) / 1e3;
            r.idleCpuPercent =
                100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
        }
        r.screens = screens_;
        stop(pid);
        close(out_);
        // Forget this process's windows before the next round.
        pump(0);
        windows_.clear();
        return r;
    }

private:
    struct Window {
        xcb_damage_damage_t damage = 0;
        bool mapped = false;
    };

    bool done() const {
        if (!traced_) {
            return firstDamage_.has_value();
        }
        return targetFrame().has_value();
    }

    std::optional<double> targetFrame() const {
        if (!traced_) {
            return firstDamage_;
        }
        const auto login = paintStart_.constFind(target_);
        if (login == paintStart_.constEnd()) {
            return std::nullopt;
        }
        for (double t : damages_) {
            if (t >= *login) {
                return t;
            }
        }
        return std::nullopt;
    }

    void pump(int timeoutMs) {
        pollfd fds[2] = {{xcb_get_file_descriptor(x_.c()), POLLIN, 0}, {out_, POLLIN, 0}};
        poll(fds, 2, timeoutMs);
        while (xcb_generic_event_t *ev = xcb_poll_for_event(x_.c())) {
            handle(ev);
            free(ev);
        }
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(out_, buf, sizeof buf)) > 0) {
            lineBuf_.append(buf, n);
        }
        qsizetype nl = 0;
        while ((nl = lineBuf_.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = lineBuf_.left(nl).split(' ');
            lineBuf_.remove(0, nl + 1);
            if (words.size() == 4 && words[0] == "[startup]" && words[1] == "paint") {
                const QString screen = QString::fromUtf8(words[2]);
                if (!paintStart_.contains(screen)) {
                    paintStart_.insert(screen, words[3].toDouble());
                    screens_.append(screen);
                }
            }
        }
    }

    void handle(xcb_generic_event_t *ev) {
        const double t = nowMs();
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *e = reinterpret_cast<xcb_create_notify_event_t *>(ev);
            Window w;
            w.damage = xcb_generate_id(x_.c());
            xcb_damage_create(x_.c(), w.damage, e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(x_.c());
            windows_.insert(e->window, w);
        } else if (type == XCB_MAP_NOTIFY) {
            auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
            if (windows_.contains(e->window)) {
                windows_[e->window].mapped = true;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            windows_.remove(reinterpret_cast<xcb_destroy_notify_event_t *>(ev)->window);
        } else if (type == x_.damageEvent() + XCB_DAMAGE_NOTIFY) {
            auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
            // Report the next frame too.
            xcb_damage_subtract(x_.c(), e->damage, XCB_NONE, XCB_NONE);
            xcb_flush(x_.c());
            const auto it = windows_.constFind(e->drawable);
            if (it != windows_.constEnd() && it->mapped) {
                if (!firstDamage_) {
                    firstDamage_ = t;
                }
                damages_.push_back(t);
            }
        }
    }

    XServer &x_;
    bool traced_;
    QString target_;
    int out_ = -1;
    QByteArray lineBuf_;
    QMap<xcb_window_t, Window> windows_;
    std::optional<double> firstDamage_;
    std::vector<double> damages_;
    QMap<QString, double> paintStart_;
    QStringList screens_;
};

// A signed-in user's data folder (TOVI_DATA_HOME of this process): the saved
// session and `count` cached conversations, groups and one-to-one chats mixed,
// a few pinned and unread, each with a last message.
int prepareFolder(int count, const QString &token, const QString &userId) {
    TokenStore::setKeychainEnabledForTests(false);
    if (!bench::run(TokenStore::save(token, userId, QStringLiteral("bench_user"),
                                     QStringLiteral("测试用户")))) {
        return 1;
    }
    static const char *const kTexts[] = {"好的，明天见", "[图片]", "这个方案我看了，没问题", "收到",
                                         "周末一起去爬山吗？"};
    const qint64 now = qint64(QDateTime::currentMSecsSinceEpoch());
    QList<ConversationItem::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConversationItem::Row r;
        const bool group = i % 4 == 0;
        const QString target = QString::number((group ? 20001 : 10002) + i);
        r.kind = group ? QStringLiteral("group") : QStringLiteral("p2p");
        r.id = group ? ConversationItem::groupKey(target) : ConversationItem::p2pKey(target);
        if (group) {
            r.groupId = target;
            r.name = QStringLiteral("项目讨论组 %1").arg(i);
        } else {
            r.peerId = target;
            r.name = QStringLiteral("联系人 %1").arg(i);
        }
        r.lastMessage = QString::fromUtf8(kTexts[i % 5]);
        r.lastTime = now - qint64(i) * 60'000;
        r.sortTime = r.lastTime;
        r.unread = i % 7 == 0 ? i % 12 : 0;
        r.pinned = i < 3 ? 1 : 0;
        r.muted = i % 11 == 0 ? 1 : 0;
        r.lastSenderId = target;
        r.lastMessageId = QString::number(100000 + i);
        r.updatedAt = now;
        rows.append(r);
    }
    return LocalDB::instance().upsertConversations(rows) ? 0 : 1;
}

// Runs this program again to fill a data folder (the cache and the session
// store are the process's single objects, made for one folder).
bool prepare(const QString &home, int count, const ServerTestUser &user) {
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        if (!QByteArray(*e).startsWith("TOVI_")) {
            env.emplace_back(*e);
        }
    }
    env.push_back("TOVI_DATA_HOME=" + home.toUtf8());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t pid =
        spawn({QFile::encodeName(QCoreApplication::applicationFilePath()), "--prepare",
               QByteArray::number(count), user.token.toUtf8(), user.id.toUtf8()},
              env, -1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The signed-in rounds run without a session bus: a keyring daemon that
// cannot ask for its password (as under dbus-run-session) holds the saved
// session's move into it indefinitely, and the session is then read from the
// owner-only file, as on a desktop without a keyring.
const QByteArray kNoBus = "unix:path=/nonexistent/tovi-bench-bus";

struct Figures {
    double floorMs = 0;
    double clientMs = 0;
};

// Floor and client alternating, the client from `home` to the `target` screen.
std::optional<Figures> signedInRounds(XServer &x, const QString &home, const QString &target,
                                      const QByteArray &server) {
    std::vector<double> floorMs, clientMs;
    for (int round = -1; round < kRounds; ++round) {
        Watch fw(x, false);
        const Run f = fw.run(TOVI_FLOOR_BINARY, false);
        Watch cw(x, true);
        const Run c = cw.run(TOVI_BINARY, false, home, target, kNoBus, server);
        if (!f.firstFrameMs || !c.targetFrameMs) {
            std::fprintf(stderr, "round %d: no %s frame (screens: %s)\n", round, qPrintable(target),
                         qPrintable(c.screens.join(QLatin1Char(' '))));
            return std::nullopt;
        }
        if (round >= 0) {
            floorMs.push_back(*f.firstFrameMs);
            clientMs.push_back(*c.targetFrameMs);
        }
    }
    return Figures{median(floorMs), median(clientMs)};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && qstrcmp(argv[1], "--prepare") == 0) {
        QCoreApplication app(argc, argv);
        return prepareFolder(QByteArray(argv[2]).toInt(), QString::fromUtf8(argv[3]),
                             QString::fromUtf8(argv[4]));
    }
    QCoreApplication app(argc, argv);
    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "note: no session bus; run under dbus-run-session\n");
    }
    std::vector<double> floorMs, clientMs, clientFirstMs, floorRss, clientRss;
    std::optional<double> floorCpu, clientCpu;
    QStringList screens;
    bool clientReachedLogin = true;
    for (int round = -1; round < kRounds; ++round) {
        const bool counted = round >= 0;
        const bool cpu = round == 0;
        Watch fw(x, false);
        const Run f = fw.run(TOVI_FLOOR_BINARY, cpu);
        Watch cw(x, true);
        const Run c = cw.run(TOVI_BINARY, cpu);
        if (!f.firstFrameMs || !c.firstFrameMs) {
            std::fprintf(stderr, "round %d: no frame seen (floor %d, client %d)\n", round,
                         int(f.firstFrameMs.has_value()), int(c.firstFrameMs.has_value()));
            return 1;
        }
        if (!c.targetFrameMs) {
            clientReachedLogin = false;
        }
        if (!counted) {
            screens = c.screens;
            continue;
        }
        floorMs.push_back(*f.firstFrameMs);
        clientFirstMs.push_back(*c.firstFrameMs);
        clientMs.push_back(c.targetFrameMs.value_or(*c.firstFrameMs));
        floorRss.push_back(double(f.rssKb) / 1024.0);
        clientRss.push_back(double(c.rssKb) / 1024.0);
        if (cpu) {
            floorCpu = f.idleCpuPercent;
            clientCpu = c.idleCpuPercent;
        }
        std::printf(
            "round %2d  floor %6.1f ms  client first frame %6.1f ms  sign-in frame %6.1f ms\n",
            round + 1, *f.firstFrameMs, *c.firstFrameMs, c.targetFrameMs.value_or(-1.0));
    }
    const double fm = median(floorMs), cm = median(clientMs);
    const double fr = median(floorRss), cr = median(clientRss);
    std::printf("\nclient screens painted: %s\n", qPrintable(screens.join(QStringLiteral(" → "))));
    if (!clientReachedLogin) {
        std::printf(
            "note: the sign-in screen was not reached in every round; its figure is the "
            "first frame there\n");
    }
    std::printf("start to first frame, median of %d\n", kRounds);
    std::printf("  floor (Qt Widgets window)   %7.1f ms\n", fm);
    std::printf("  client, first frame         %7.1f ms\n", median(clientFirstMs));
    std::printf("  client, sign-in screen      %7.1f ms   ratio %.2fx (target <= %.1fx)\n", cm,
                cm / fm, kSignInTarget);
    std::printf("resident memory at that screen, median\n");
    std::printf("  floor %7.1f MB  client %7.1f MB   ratio %.2fx (target <= 2x)\n", fr, cr,
                cr / fr);
    std::printf("idle CPU over %d s with the window open\n", kCpuWindowMs / 1000);
    std::printf("  floor %5.2f %%  client %5.2f %%\n", floorCpu.value_or(-1),
                clientCpu.value_or(-1));

    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const ServerTestUser me(server, QStringLiteral("13800000001"));
    std::printf("\nsigned in (dev server): start to the painted list, median of %d\n", kRounds);
    for (const int count : {1000, 5000}) {
        QTemporaryDir home;
        if (!prepare(home.path(), count, me)) {
            std::fprintf(stderr, "could not fill a data folder with %d conversations\n", count);
            return 1;
        }
        const auto f = signedInRounds(x, home.path(), QStringLiteral("/home"),
                                      server.baseUrl().toString().toUtf8());
        if (!f) {
            return 1;
        }
        if (count == 1000) {
            std::printf(
                "  %5d cached: floor %6.1f ms  client %6.1f ms   ratio %.2fx (target <= %.0fx)\n",
                count, f->floorMs, f->clientMs, f->clientMs / f->floorMs, kListTarget);
        } else {
            std::printf(
                "  %5d cached: floor %6.1f ms  client %6.1f ms   %.2fx the floor; %.2f of %.0f "
                "ms\n",
                count, f->floorMs, f->clientMs, f->clientMs / f->floorMs,
                f->clientMs / kLargeListTargetMs, kLargeListTargetMs);
        }
    }
    return 0;
}

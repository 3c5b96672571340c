// Sorting a contact list of 10,000 distinct Chinese names by pinyin, the way
// the pickers and the contacts panel do: cold (empty caches; once including
// the ICU transliterators' creation, as at the first sort in a process) and
// warm (every name already converted). Budgets: 300 ms cold, 20 ms warm.
// The client makes the transliterators on a worker once its first screen is
// up: how long that takes, and the event loop's longest stall meanwhile
// (budget 16 ms: the screen keeps its frames).
#include "utils/pinyin_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

QStringList makeNames() {
    const QString surnames = QStringLiteral(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏"
        "魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵"
        "万钱严覃武戴莫孔向汤");
    const QString given = QStringLiteral(
        "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力永健世广志义兴良海山仁波宁"
        "贵"
        "福生龙元全国胜学祥才发武新利清飞彬富顺信子杰涛昌成康星光天达安岩中茂进林有坚和彪博诚先敬震"
        "振"
        "壮会思群豪心邦承乐绍功松善厚庆磊民友裕河哲江超浩亮政谦亨奇固之轮翰朗伯宏言若鸣朋斌梁栋维启"
        "克"
        "伦翔旭鹏泽晨辰士以建家致树炎德行时泰盛雄琛钧冠策腾楠榕风航弘");
    QStringList names;
    names.reserve(10'000);
    QSet<QString> seen;
    for (int i = 0; names.size() < 10'000; ++i) {
        QString n = surnames.at(i % surnames.size());
        n += given.at((i / surnames.size()) % given.size());
        if (i % 3 != 0) {
            n += given.at((i * 7 + 3) % given.size());
        }
        if (!seen.contains(n)) {
            seen.insert(n);
            names.append(n);
        }
    }
    std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());
    return names;
}

double elapsedMs(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

template <typename Fn>
double bestOf(int runs, Fn fn) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, fn());
    }
    return best;
}

// The transliterators made on a worker while the event loop runs, as in the
// client after its first frame. A 1 ms ticker measures the loop's longest
// stall: a frame is late when the loop cannot answer within 16 ms.
void warmUpOnAWorker(double *warmMs, double *longestStallMs) {
    std::atomic<bool> ready{false};
    QElapsedTimer t;
    t.start();
    std::thread worker([&] {
        PinyinUtil::prepare();
        *warmMs = elapsedMs(t);
        ready = true;
    });
    QElapsedTimer tick;
    tick.start();
    double longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, elapsedMs(tick));
        tick.restart();
        if (ready) {
            QCoreApplication::quit();
        }
    });
    ticks.start(1);
    QCoreApplication::exec();
    worker.join();
    *longestStallMs = longest;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList names = makeNames();
    std::printf("names: %lld distinct\n", static_cast<long long>(names.size()));
    double warmUp = 0;
    double longestStall = 0;
    warmUpOnAWorker(&warmUp, &longestStall);

    // Baseline: a plain code-unit sort of the same names.
    const double plain = bestOf(5, [&names] {
        QStringList copy = names;
        QElapsedTimer t;
        t.start();
        std::sort(copy.begin(), copy.end());
        return elapsedMs(t);
    });

    // First sort in the process, after the warm-up.
    QStringList first = names;
    QElapsedTimer t;
    t.start();
    PinyinUtil::sortNames(first);
    const double coldFirst = elapsedMs(t);

    // Cold again with the transliterators already made (as after prepare()).
    const double cold = bestOf(3, [&names] {
        PinyinUtil::clearCachesForTests();
        QStringList copy = names;
        QElapsedTimer timer;
        timer.start();
        PinyinUtil::sortNames(copy);
        return elapsedMs(timer);
    });

    // Warm: every name converted; the key-once sort and a plain comparator sort.
    const double warm = bestOf(5, [&names] {
        QStringList copy = names;
        QElapsedTimer timer;
        timer.start();
        PinyinUtil::sortNames(copy);
        return elapsedMs(timer);
    });
    const double warmCompare = bestOf(5, [&names] {
        QStringList copy = names;
        QElapsedTimer timer;
        timer.start();
        std::stable_sort(copy.begin(), copy.end(), &PinyinUtil::lessThan);
        return elapsedMs(timer);
    });

    QStringList check = names;
    std::stable_sort(check.begin(), check.end(), &PinyinUtil::lessThan);
    QStringList viaKeys = names;
    PinyinUtil::sortNames(viaKeys);
    const bool same = std::equal(
        check.begin(), check.end(), viaKeys.begin(),
        [](const QString &a, const QString &b) { return PinyinUtil::compare(a, b) == 0; });

    std::printf("plain QString sort (baseline)        %8.2f ms\n", plain);
    std::printf(
        "ICU set-up on a worker at start      %8.2f ms; longest event-loop stall "
        "%.2f ms (budget 16 ms: %.2fx)\n",
        warmUp, longestStall, longestStall / 16.0);
    std::printf("cold, first sort in the process      %8.2f ms  (budget 300 ms: %.2fx)\n",
                coldFirst, coldFirst / 300.0);
    std::printf("cold, empty caches                   %8.2f ms  (budget 300 ms: %.2fx)\n", cold,
                cold / 300.0);
    std::printf(
        "warm, sortNames                      %8.2f ms  (budget 20 ms: %.2fx, %.1fx baseline)\n",
        warm, warm / 20.0, warm / plain);
    std::printf(
        "warm, stable_sort with lessThan      %8.2f ms  (budget 20 ms: %.2fx, %.1fx baseline)\n",
        warmCompare, warmCompare / 20.0, warmCompare / plain);
    std::printf("first / last: %s .. %s; orders agree: %s\n", qPrintable(viaKeys.first()),
                qPrintable(viaKeys.last()), same ? "yes" : "NO");
    return same ? 0 : 1;
}

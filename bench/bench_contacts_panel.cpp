// Contacts figures with 5,000 friends (offscreen):
//  1. the contacts panel from nothing to its first painted frame (target
//     ≤ 100 ms), with the name index cold (first start) and warm;
//  2. one search keystroke to the repainted list (target ≤ 16 ms);
//  3. the friend picker from nothing to its first painted frame (≤ 100 ms).
// Baseline: a plain QListView over a QStringListModel of the same names
// (built, filtered with QString::contains, painted).

#include "bench_support.h"
#include "pages/desktop/desktop_contacts_panel.h"
#include "state/contacts_state.h"
#include "theme/app_style.h"
#include "utils/pinyin_util.h"
#include "widgets/friend_picker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QStringListModel>
#include <cstdio>
#include <vector>

namespace {

using bench::median;

constexpr int kFriends = 5'000;
constexpr int kRuns = 7;
constexpr double kFirstPaintTargetMs = 100;
constexpr double kKeystrokeTargetMs = 16;

QList<UserRecord> makeFriends() {
    const QString surnames =
        QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾");
    const QString given =
        QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红玲雨晨思");
    QRandomGenerator rng(42);
    QList<UserRecord> out;
    out.reserve(kFriends);
    for (int i = 0; i < kFriends; ++i) {
        QString name = surnames.at(int(rng.bounded(surnames.size())));
        name += given.at(int(rng.bounded(given.size())));
        if (rng.bounded(2) == 1) {
            name += given.at(int(rng.bounded(given.size())));
        }
        if (i % 10 == 0) {
            name = QStringLiteral("User%1").arg(i);
        }
        QJsonObject o{{"id", QString::number(i + 1)},
                      {"nickname", name},
                      {"xid", QStringLiteral("tv%1").arg(10000000 + i)},
                      {"signature", i % 3 == 0 ? QStringLiteral("今天也要开心") : QString()}};
        if (i % 7 == 0) {
            o.insert("remark", QString(name + QStringLiteral("（同事）")));
        }
        out.append(UserRecord(o));
    }
    return out;
}

double panelFirstPaint(const QList<UserRecord> &friends) {
    QElapsedTimer t;
    t.start();
    ContactsState contacts;
    contacts.setForTests(friends, {}, {});
    DesktopContactsPanel panel(contacts, nullptr, {});
    panel.resize(260, 700);
    panel.show();
    panel.repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return ms;
}

double pickerFirstPaint(const QList<UserRecord> &friends, bool presorted) {
    QElapsedTimer t;
    t.start();
    FriendPicker::Options opts;
    opts.showIndex = true;
    FriendPicker picker(opts);
    picker.setFriends(friends, presorted);
    picker.resize(380, 480);
    picker.show();
    picker.repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

double baselineFirstPaint(const QStringList &names) {
    QElapsedTimer t;
    t.start();
    QStringListModel model(names);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(260, 700);
    view.show();
    view.repaint();
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::apply(app);
    PinyinUtil::prepare();
    const QList<UserRecord> friends = makeFriends();
    QStringList names;
    for (const UserRecord &f : friends) {
        names << f.displayName();
    }

    // 1. First paint. Cold: the names converted on this thread as the sort
    // asks for them, or first on worker threads (what ContactsState does
    // when a friends list arrives), which leaves this thread free meanwhile.
    PinyinUtil::clearCachesForTests();
    const double cold = panelFirstPaint(friends);
    PinyinUtil::clearCachesForTests();
    QStringList allNames;
    for (const UserRecord &f : friends) {
        allNames << f.nickname() << f.remark() << f.displayName();
    }
    QElapsedTimer wall;
    wall.start();
    QFuture<PinyinUtil::Converted> converting = PinyinUtil::convertElsewhere(allNames);
    converting.waitForFinished();
    PinyinUtil::cacheConverted(converting.result());
    const double workers = double(wall.nsecsElapsed()) / 1e6;
    const double afterWorkers = panelFirstPaint(friends);
    std::vector<double> warm;
    std::vector<double> base;
    for (int i = 0; i < kRuns; ++i) {
        warm.push_back(panelFirstPaint(friends));
        base.push_back(baselineFirstPaint(names));
    }
    std::printf("contacts panel, %d friends, first painted frame\n", kFriends);
    std::printf("  cold, converted on the GUI thread      %7.1f ms\n", cold);
    std::printf(
        "  cold, converted on workers first       %7.1f ms  (workers %.1f + GUI %.1f; "
        "target <= %.0f)\n",
        workers + afterWorkers, workers, afterWorkers, kFirstPaintTargetMs);
    std::printf("  warm (median)                          %7.1f ms  (target <= %.0f)\n",
                median(warm), kFirstPaintTargetMs);
    std::printf("  baseline list                          %7.1f ms  ratio %.1fx\n", median(base),
                median(warm) / qMax(0.001, median(base)));

    // 2. Keystrokes: typing a name, one letter at a time, then deleting it.
    {
        ContactsState contacts;
        contacts.setForTests(friends, {}, {});
        DesktopContactsPanel panel(contacts, nullptr, {});
        panel.resize(260, 700);
        panel.show();
        panel.repaint();
        QListView *list = panel.list(DesktopContactsPanel::friendsTab);
        const QStringList typed = {"w", "wa", "wan",  "wang",  "wan", "wa", "w",
                                   "",  "张", "张伟", "张",    "",    "z",  "zw",
                                   "z", "",   "us",   "user1", ""};
        std::vector<double> keys;
        for (int round = 0; round < 3; ++round) {
            for (const QString &text : typed) {
                QElapsedTimer t;
                t.start();
                panel.searchField()->setText(text);
                list->viewport()->repaint();
                keys.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }
        QStringListModel model(names);
        QListView view;
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(260, 700);
        view.show();
        std::vector<double> baseKeys;
        for (const QString &text : typed) {
            QElapsedTimer t;
            t.start();
            QStringList shown;
            for (const QString &n : names) {
                if (n.contains(text, Qt::CaseInsensitive)) {
                    shown << n;
                }
            }
            model.setStringList(shown);
            view.viewport()->repaint();
            baseKeys.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(keys.begin(), keys.end());
        std::printf("search keystroke to repainted list\n");
        std::printf("  median            %7.2f ms  (target <= %.0f)\n", median(keys),
                    kKeystrokeTargetMs);
        std::printf("  worst             %7.2f ms\n", keys.back());
        std::printf("  baseline (plain)  %7.2f ms  ratio %.1fx\n", median(baseKeys),
                    median(keys) / qMax(0.001, median(baseKeys)));
    }

    // 3. The picker.
    std::vector<double> sorted;
    std::vector<double> unsorted;
    ContactsState contacts;
    contacts.setForTests(friends, {}, {});
    const QList<UserRecord> &inOrder = contacts.sortedFriends();
    for (int i = 0; i < kRuns; ++i) {
        sorted.push_back(pickerFirstPaint(inOrder, true));
        unsorted.push_back(pickerFirstPaint(friends, false));
    }
    std::printf("friend picker, %d friends, first painted frame\n", kFriends);
    std::printf("  from the contacts' order %7.1f ms  (target <= %.0f)\n", median(sorted),
                kFirstPaintTargetMs);
    std::printf("  sorting itself           %7.1f ms\n", median(unsorted));
    std::printf("  baseline list            %7.1f ms  ratio %.1fx\n", median(base),
                median(sorted) / qMax(0.001, median(base)));
    return 0;
}

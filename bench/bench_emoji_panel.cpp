// Opening the emoji panel: construction, the first show and the first paint
// of the emoji page (16 recent emoji and the 144 built-in ones) into an image.
// "cold" is the first panel of the process, after the window has painted
// ordinary text (so the font database is loaded but the colour emoji font is
// not); "cold after prewarm" is the first panel of a process in which the chat
// screen called EmojiPanel::prewarm a moment earlier; "warm" is every later
// opening. The baseline is the same grid made of 160 push buttons, the
// straightforward way the panel avoids.

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "theme/app_theme.h"
#include "widgets/emoji_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWarmRuns = 50;
constexpr double kTargetMs = 30.0;

QImage canvas() {
    QImage img(AppTheme::emojiPanel.desktopWidth, AppTheme::emojiPanel.height,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

struct Phases {
    double construct = 0;
    double show = 0;
    double paint = 0;
    double total() const { return construct + show + paint; }
};

Phases openPanelPhases() {
    QImage img = canvas();
    Phases p;
    QElapsedTimer t;
    t.start();
    EmojiPanel panel;
    p.construct = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    panel.resize(AppTheme::emojiPanel.desktopWidth, AppTheme::emojiPanel.height);
    panel.show();
    p.show = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    panel.render(&img);
    p.paint = double(t.nsecsElapsed()) / 1e6;
    return p;
}

double openPanel() {
    return openPanelPhases().total();
}

// The same cells as one push button each.
double openButtonGrid() {
    QImage img = canvas();
    QElapsedTimer t;
    t.start();
    QWidget page;
    auto *grid = new QGridLayout(&page);
    grid->setSpacing(0);
    QFont font;
    font.setFamilies(QStringList{QString::fromLatin1(AppTheme::kEmojiFontFamily)});
    font.setPixelSize(AppTheme::emojiPanel.emojiSize);
    QStringList cells = EmojiPanel::builtInEmoji().mid(0, EmojiPanel::kRecentMax);
    cells += EmojiPanel::builtInEmoji();
    for (int i = 0; i < cells.size(); ++i) {
        auto *b = new QPushButton(cells.at(i), &page);
        b->setFont(font);
        b->setFlat(true);
        grid->addWidget(b, i / 8, i % 8);
    }
    page.resize(AppTheme::emojiPanel.desktopWidth, AppTheme::emojiPanel.height);
    page.show();
    page.render(&img);
    return double(t.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median;
    double p95;
};

Figures measure(const std::function<double()> &run) {
    std::vector<double> v;
    for (int i = 0; i < kWarmRuns; ++i) {
        v.push_back(run());
    }
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 95 / 100]};
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform warns on every shown window; the figures would drown.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
            if (!msg.contains(QLatin1String("propagateSizeHints"))) {
                previous(type, context, msg);
            }
        });
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TOVI_DATA_HOME", home.path().toUtf8());
    AppPaths::resetForTests();
    Preferences::reopen();
    Preferences::store().setValue(EmojiPanel::kRecentKey,
                                  EmojiPanel::builtInEmoji().mid(40, EmojiPanel::kRecentMax));

    {
        // The window has shown ordinary Chinese text before the panel opens.
        QLabel label(QStringLiteral("汀语 会话列表 今天 12:30"));
        QFont f = label.font();
        f.setFamilies(AppTheme::fontFamilies());
        label.setFont(f);
        label.resize(300, 40);
        label.show();
        QImage img = canvas();
        label.render(&img);
    }

    if (app.arguments().contains(QStringLiteral("--prewarmed"))) {
        // The chat screen has been showing for a moment before the panel opens.
        EmojiPanel::prewarm();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300) {
            app.processEvents();
        }
        std::printf("%.3f\n", openPanel());
        return 0;
    }

    const Phases coldPhases = openPanelPhases();
    const double cold = coldPhases.total();
    const Figures warm = measure(openPanel);
    const Figures buttons = measure(openButtonGrid);

    std::printf("emoji panel open (construct + show + first paint, 160 cells, offscreen)\n");
    std::printf("  cold (first in process): %7.2f ms  target %.0f ms  %s\n", cold, kTargetMs,
                cold <= kTargetMs ? "ok" : "OVER");
    std::printf("    construct %.2f ms, show %.2f ms, first paint %.2f ms\n", coldPhases.construct,
                coldPhases.show, coldPhases.paint);
    QProcess child;
    child.start(app.applicationFilePath(), {QStringLiteral("--prewarmed")});
    child.waitForFinished(30'000);
    const QList<QByteArray> childLines = child.readAllStandardOutput().trimmed().split('\n');
    std::printf("  cold after prewarm (chat shown for a moment): %7.2f ms\n",
                childLines.last().toDouble());
    std::printf("  warm median:             %7.2f ms  p95 %.2f ms  (%d runs)  %s\n", warm.median,
                warm.p95, kWarmRuns, warm.p95 <= kTargetMs ? "ok" : "OVER");
    std::printf("  baseline (160 push buttons) median: %7.2f ms  p95 %.2f ms\n", buttons.median,
                buttons.p95);
    std::printf("  ratio warm / baseline: %.2f\n", warm.median / buttons.median);
    return 0;
}

// The group settings panel of a 500-member group on the dev server: from
// creating the panel to its member grid first painted with every chip
// (detail and members fetched, chips built, laid out and drawn). Target
// 100 ms. Also the time to draw the same panel again (a rebuild after an event).

#include "../tests/integration/test_server_client.h"
#include "bench_support.h"
#include "pages/desktop/desktop_group_settings.h"
#include "platform/app_paths.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/token_store.h"
#include "state/group_settings_controller.h"
#include "widgets/group_member_grid.h"
#include "widgets/group_member_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMembers = 500;
constexpr int kRuns = 7;
constexpr double kTargetMs = 100;

// Notes the first paint of the grid once the panel has its members.
class PaintProbe : public QObject {
public:
    PaintProbe(DesktopGroupSettings *panel) : panel_(panel) {}
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint && !painted &&
            panel_->memberGrid()->chipModel()->rowCount() >= kMembers) {
            painted = true;
        }
        return false;
    }

private:
    DesktopGroupSettings *panel_;
};

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir data;
    AppPaths::redirect(data.path());
    TokenStore::setKeychainEnabledForTests(false);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();

    std::vector<std::unique_ptr<ServerTestUser>> users;
    QJsonArray ids;
    for (int i = 0; i < kMembers; ++i) {
        users.push_back(std::make_unique<ServerTestUser>(
            server, QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'))));
        users.back()->call("PATCH", "/user/me",
                           QJsonObject{{"nickname", QStringLiteral("成员%1").arg(i)}});
        if (i > 0) {
            ids.append(users.back()->id);
        }
    }
    const ServerReply g =
        users[0]->call("POST", "/groups", QJsonObject{{"name", "五百人大群"}, {"member_ids", ids}});
    const QString gid = g.obj().value("id").toString();
    if (!g.ok() || gid.isEmpty()) {
        std::fprintf(stderr, "group not created: %s\n", qPrintable(g.msg));
        return 1;
    }
    bench::run(TokenStore::save(users[0]->token, users[0]->id));

    QWidget window;
    window.resize(900, 700);
    window.show();
    std::vector<double> first;
    std::vector<double> redraw;
    std::vector<double> loaded;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        auto panel = std::make_unique<DesktopGroupSettings>(
            gid, "group:" + gid, nullptr, [] {}, [] {}, &window);
        PaintProbe probe(panel.get());
        double loadedAt = 0;
        QObject::connect(panel->controller(), &GroupSettingsController::changed, panel.get(),
                         [&, c = panel->controller()] {
                             if (loadedAt == 0 && c->loadedOnce()) {
                                 loadedAt = double(t.nsecsElapsed()) / 1e6;
                             }
                         });
        panel->memberGrid()->viewport()->installEventFilter(&probe);
        panel->resize(280, 680);
        panel->show();
        while (!probe.painted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        first.push_back(double(t.nsecsElapsed()) / 1e6);
        loaded.push_back(loadedAt);
        // A rebuild as after an event: the chips again, laid out and drawn.
        QElapsedTimer r;
        r.start();
        Q_EMIT panel->controller()->changed();
        panel->memberGrid()->viewport()->repaint();
        redraw.push_back(double(r.nsecsElapsed()) / 1e6);
        if (panel->controller()->members().size() != kMembers) {
            std::fprintf(stderr, "members: %lld\n",
                         qlonglong(panel->controller()->members().size()));
            return 1;
        }
    }
    const double med = bench::median(first);
    std::printf(
        "group panel, %d members, first painted: median %.1f ms over %d runs "
        "(target %.0f ms, ratio %.2f)\n",
        kMembers, med, kRuns, kTargetMs, med / kTargetMs);
    std::printf("of which detail and members over HTTP: median %.1f ms\n", bench::median(loaded));
    std::printf("rebuild and repaint of the same panel: median %.1f ms\n", bench::median(redraw));
    AppPaths::resetForTests();
    return med <= kTargetMs ? 0 : 2;
}

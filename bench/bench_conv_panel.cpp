// Conversation list panel figures (offscreen):
//  1. painting the list while scrolling through 1,000 conversations, per
//     frame (target ≤ 4 ms), against a plain QListView of the same names;
//  2. a refresh of 1,000 conversations from the dev server until the panel
//     has painted them (target ≤ 300 ms), against the bare GET of the list.

#include "bench_support.h"
#include "dev_server.h"
#include "pages/desktop/desktop_conv_panel.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "scripted_http_server.h"
#include "services/api_client.h"
#include "services/app_config.h"
#include "services/local_db.h"
#include "services/token_store.h"
#include "state/conversation_state.h"
#include "theme/app_style.h"
#include "theme/desktop_theme.h"
#include "widgets/conv_list_model.h"

#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::run;

constexpr int kConversations = 1'000;
constexpr int kStep = 23;  // px per frame: a brisk wheel scroll
constexpr double kFrameTargetMs = 4;
constexpr double kRefreshTargetMs = 300;
constexpr int kRefreshRuns = 9;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

// Scrolls `view` from top to bottom and back, one repaint per step; ms per frame.
std::vector<double> scrollFrames(QListView *view) {
    QScrollBar *bar = view->verticalScrollBar();
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = 0; v <= bar->maximum(); v += kStep) {
            QElapsedTimer t;
            t.start();
            bar->setValue(pass == 0 ? v : bar->maximum() - v);
            view->viewport()->repaint();
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    return frames;
}

QByteArray conversationsJson(int n, qint64 t0) {
    QJsonArray list;
    for (int i = 0; i < n; ++i) {
        QJsonObject c{
            {"id", QStringLiteral("p2p:me:u%1").arg(i)},
            {"kind", "p2p"},
            {"peer_id", QStringLiteral("u%1").arg(i)},
            {"name", QStringLiteral("联系人 %1 号 Contact").arg(i)},
            {"last_message", QStringLiteral("这个周末一起去爬山吗？我们在老地方见 %1").arg(i)},
            {"last_time", double(t0 - qint64(i) * 3'600'000)},
            {"unread", i % 7 == 0 ? i % 150 : 0},
            {"pinned", i % 50 == 0},
            {"muted", i % 11 == 0}};
        list.append(c);
    }
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", list}, {"msg", "ok"}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppStyle::apply(app);
    QTemporaryDir dir;
    AppPaths::redirect(dir.path());
    Preferences::reopen();
    LocalDB::instance().setDirectoryForTests(dir.path());
    TokenStore::setKeychainEnabledForTests(false);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();

    // ---- 1. painting while scrolling ----
    double frameMedian = 0, frameP95 = 0, frameMax = 0, plainMedian = 0;
    {
        const QByteArray body = conversationsJson(kConversations, t0);
        ScriptedHttpServer http([&](const ScriptedHttpServer::Request &r) {
            if (r.path().endsWith("/conversations")) {
                return ScriptedHttpServer::Reply::json(200, body);
            }
            return ScriptedHttpServer::Reply::json(200, "{\"code\":0,\"data\":[],\"msg\":\"ok\"}");
        });
        if (!http.listen()) {
            std::fprintf(stderr, "no scripted server\n");
            return 1;
        }
        AppConfig::instance().setServerUrl(QUrl(http.baseUrl()));
        ApiClient::instance().resetForTests();
        run(TokenStore::save(QStringLiteral("tok"), QStringLiteral("me")));
        ConversationState state;
        run(state.refresh());
        if (state.count() != kConversations) {
            std::fprintf(stderr, "loaded %d conversations\n", state.count());
            return 1;
        }
        DesktopConvPanel panel(state);
        panel.resize(DesktopTheme::middleWidth, 680);
        panel.show();
        QCoreApplication::processEvents();
        scrollFrames(panel.view());  // warm fonts and icons
        const auto frames = scrollFrames(panel.view());
        frameMedian = median(frames);
        frameP95 = percentile(frames, 0.95);
        frameMax = *std::max_element(frames.begin(), frames.end());

        // Baseline: Qt's own list of plain names, same size and steps.
        QStringList names;
        for (int i = 0; i < kConversations; ++i) {
            names << state.at(i).name;
        }
        QStringListModel plain(names);
        QListView view;
        view.setModel(&plain);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setStyleSheet(
            QStringLiteral("QListView::item { height: %1px; }").arg(DesktopTheme::rowHeight));
        view.resize(DesktopTheme::middleWidth, 680 - 88);
        view.show();
        QCoreApplication::processEvents();
        scrollFrames(&view);
        plainMedian = median(scrollFrames(&view));
        std::printf(
            "scroll paint, %d conversations, %d px per frame: median %.3f ms, p95 %.3f ms, max "
            "%.3f ms (target %.0f ms, %.2fx of it); plain QListView %.3f ms (ratio %.2fx)\n",
            kConversations, kStep, frameMedian, frameP95, frameMax, kFrameTargetMs,
            frameP95 / kFrameTargetMs, plainMedian, frameMedian / plainMedian);
    }

    // ---- 2. refresh from the dev server until painted ----
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "dev server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    AppConfig::instance().setServerUrl(server.baseUrl());
    ApiClient::instance().resetForTests();
    auto login = [&](const QString &phone, QString *token, QString *id) {
        QJsonValue answer;
        bool ok = false;
        QCoro::Task<QJsonValue> t = ApiClient::instance().post(
            QStringLiteral("/auth/login-sms"),
            QJsonValue(QJsonObject{{"phone", phone}, {"code", DevServer::smsCode()}}));
        t.then([&](const QJsonValue &v) {
            answer = v;
            ok = true;
        });
        while (!ok) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        *token = answer[QLatin1String("token")].toString();
        *id = answer[QLatin1String("user")][QLatin1String("id")].toVariant().toString();
    };
    QString tokenA, idA, tokenB, idB;
    login(QStringLiteral("13900000001"), &tokenA, &idA);
    login(QStringLiteral("13900000002"), &tokenB, &idB);
    run(TokenStore::save(tokenA, idA));
    for (int i = 0; i < kConversations; ++i) {
        run(ApiClient::instance().post(
            QStringLiteral("/groups"),
            QJsonValue(QJsonObject{{"name", QStringLiteral("群%1").arg(i)},
                                   {"member_ids", QJsonArray{idB}}})));
    }
    LocalDB::instance().clearAllConversations();

    std::vector<double> bare, painted;
    {
        ConversationState state;
        DesktopConvPanel panel(state);
        panel.resize(DesktopTheme::middleWidth, 680);
        panel.show();
        QCoreApplication::processEvents();
        for (int r = 0; r < kRefreshRuns; ++r) {
            QElapsedTimer t;
            t.start();
            run(ApiClient::instance().get(QStringLiteral("/conversations")));
            bare.push_back(double(t.nsecsElapsed()) / 1e6);

            t.restart();
            run(state.refresh());
            panel.view()->viewport()->repaint();
            painted.push_back(double(t.nsecsElapsed()) / 1e6);
            if (panel.model()->rowCount() != kConversations) {
                std::fprintf(stderr, "panel shows %d rows\n", panel.model()->rowCount());
                return 1;
            }
        }
    }
    const double bareMs = median(bare);
    const double paintedMs = median(painted);
    std::printf(
        "refresh of %d conversations until painted (median of %d): %.1f ms (target %.0f ms, "
        "%.2fx of it); bare GET %.1f ms (ratio %.2fx)\n",
        kConversations, kRefreshRuns, paintedMs, kRefreshTargetMs, paintedMs / kRefreshTargetMs,
        bareMs, paintedMs / bareMs);
    return 0;
}

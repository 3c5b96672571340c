#include "dev_server_app.h"
#include "server_options.h"
#include "shutdown_signal.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovi-devserver"));
    // A refused WebSocket upgrade (bad token) is routine here, not a warning.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));
    ServerOptions opts;
    int code = 0;
    if (!opts.parse(QCoreApplication::arguments(), &code))
        return code;
    try {
        DevServerApp server(opts);
        // Caught before listening, so a stop asked for right after the start
        // is a clean stop too.
        ShutdownSignal stop;
        bool stopping = false;
        QObject::connect(&stop, &ShutdownSignal::requested, &app, [&](int sig) {
            if (stopping)
                return;
            stopping = true;
            std::printf("[server] signal %d: stopping\n", sig);
            std::fflush(stdout);
            server.shutdown([] { QCoreApplication::quit(); });
        });
        if (!server.start())
            return 1;
        const int code = QCoreApplication::exec();
        std::printf("[server] stopped\n");
        std::fflush(stdout);
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tovi-devserver: %s\n", e.what());
        return 1;
    }
}

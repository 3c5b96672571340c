#include "dev_server_app.h"
#include "server_options.h"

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
        if (!server.start())
            return 1;
        return QCoreApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tovi-devserver: %s\n", e.what());
        return 1;
    }
}

#include "services/app_config.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovi"));
    QApplication::setApplicationDisplayName(QStringLiteral("汀语"));
    QApplication::setApplicationVersion(QStringLiteral(TOVI_VERSION));
    AppConfig::instance().load(QApplication::arguments());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("汀语"));
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
